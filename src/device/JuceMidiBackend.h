#pragma once

#include "device/MidiBackend.h"

namespace Korvane
{
/** The real MIDI backend: a thin pass-through to JUCE's MidiInput and MidiOutput.
    Two additions keep the seam's promises where JUCE 7.0.5 does not: the device-list
    notification comes from a MidiListWatcher, and an input's stop() waits for a
    callback in progress, so that no message is delivered once stop() has returned. */
class JuceMidiBackend final : public MidiBackend
{
public:
    juce::Array<juce::MidiDeviceInfo> availableInputs() override;
    juce::Array<juce::MidiDeviceInfo> availableOutputs() override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                              juce::MidiInputCallback& callback) override;
    std::unique_ptr<MidiListSubscription> subscribeToDeviceListChanges (std::function<void()> onChange) override;
};
} // namespace Korvane
