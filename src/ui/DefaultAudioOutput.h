#pragma once

#include "ui/AudioOutput.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace Korvane
{
/** The system's default audio output device through JUCE's device manager. The device
    is opened only to find out whether it exists and while a sound plays, so the tool
    does not hold the sound card while it is idle. It is looked for once, when the first
    click is shown (scanning the sound system takes a moment and, without a sound card,
    fills the log with the sound system's complaints); after that only a failed start
    changes what unavailableReason() says. */
class DefaultAudioOutput final : public AudioOutput, private juce::AudioIODeviceCallback
{
public:
    ~DefaultAudioOutput() override;

    juce::String unavailableReason() override;
    bool start (SoundSource& source) override;
    void stop() override;

private:
    bool open();
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int frames,
                                           const juce::AudioIODeviceCallbackContext& context) override;

    std::unique_ptr<juce::AudioDeviceManager> manager; // made on first use: it scans the sound system
    juce::String reason;
    bool checked = false;
    SoundSource* source = nullptr; // set only while no callback runs
};
} // namespace Korvane
