/*
 * Opens the default device on demand through a lazily made AudioDeviceManager and feeds it from a
 * SoundSource as its audio callback. start stops any earlier sound, opens the device and registers
 * the callback; the callback's first step prepares the source at the device's rate. stop removes
 * the callback and closes the device again. The first open initialises the default devices, and
 * later opens restart the last one.
 */
#include "ui/DefaultAudioOutput.h"

#include <array>

namespace Korvane
{
DefaultAudioOutput::~DefaultAudioOutput()
{
    stop();
}

// Opens the default output with two channels; false leaves `reason` set.
bool DefaultAudioOutput::open()
{
    if (manager == nullptr)
        manager = std::make_unique<juce::AudioDeviceManager>();

    if (manager->getCurrentAudioDevice() != nullptr)
        return true;

    juce::String error;

    // After the first check, only the previous device is reopened; there is no fresh scan.
    if (checked)
        manager->restartLastAudioDevice();
    else
        error = manager->initialiseWithDefaultDevices (0, 2);

    checked = true;

    if (manager->getCurrentAudioDevice() != nullptr)
    {
        reason.clear();
        return true;
    }

    reason = "No audio output was found to play the click on"
             + (error.isNotEmpty() ? " (" + error + ")" : juce::String());
    return false;
}

juce::String DefaultAudioOutput::unavailableReason()
{
    // The first query opens the device just to learn whether it exists, then closes it at once.
    if (! checked && open())
        manager->closeAudioDevice();

    return reason;
}

bool DefaultAudioOutput::start (SoundSource& soundSource)
{
    stop();

    if (! open())
        return false;

    source = &soundSource;
    manager->addAudioCallback (this); // calls audioDeviceAboutToStart
    return true;
}

void DefaultAudioOutput::stop()
{
    // There is nothing to stop when no sound was started.
    if (manager == nullptr || source == nullptr)
        return;

    manager->removeAudioCallback (this); // returns once no callback runs
    source = nullptr;
    manager->closeAudioDevice();
}

void DefaultAudioOutput::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (source != nullptr)
        source->prepare (device->getCurrentSampleRate());
}

void DefaultAudioOutput::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                           int numOutputs, int frames,
                                                           const juce::AudioIODeviceCallbackContext&)
{
    // A channel that is switched off comes as a null pointer.
    std::array<float*, 32> channels {};
    int count = 0;

    for (int c = 0; c < numOutputs && count < (int) channels.size(); ++c)
        if (outputs[c] != nullptr)
            channels[(size_t) count++] = outputs[c];

    const int written = source != nullptr ? source->render (channels.data(), count, frames) : 0;

    // Frames the source did not fill, those after the click's end, are set to silence.
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c] + written, frames - written);
}
} // namespace Korvane
