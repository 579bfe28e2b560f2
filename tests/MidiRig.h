/*
 * Gives tests a bus of simulated devices reached through the virtual MIDI backend. attach() builds
 * a device's starting state from a model and firmware word, lets the caller change it, then puts
 * it on the bus. midiReceived() and the three request byte sequences are what tests compare a
 * device's received MIDI against.
 */
#pragma once

#include "VirtualMidiBackend.h"

#include <juce_events/juce_events.h>

namespace Korvane::Test
{
/** Virtual devices whose MIDI ports are reached through the virtual MIDI backend. */
struct MidiRig
{
    // Declared first, so JUCE is initialised before the bus and backend are built and is shut down
    // only after both are destroyed.
    juce::ScopedJuceInitialiser_GUI juceInit;
    Sim::VirtualDeviceBus bus;
    Sim::VirtualMidiBackend midi { bus };

    template <typename Change>
    std::shared_ptr<Sim::VirtualMetronome> attach (int model, juce::uint16 firmware, Change&& change)
    {
        Sim::DeviceState s;
        s.modelType = model;
        // Both words start equal, so a test that changes neither sees the running firmware match
        // the stored version.
        s.firmwareVersion = s.versionWord = firmware;
        change (s);
        return bus.attach (s);
    }

    std::shared_ptr<Sim::VirtualMetronome> attach (int model = 1, juce::uint16 firmware = 0x0282)
    {
        return attach (model, firmware, [] (Sim::DeviceState&) {});
    }
};

/** Every MIDI message the device received, in order. */
inline std::vector<std::vector<juce::uint8>> midiReceived (const Sim::VirtualMetronome& device)
{
    return device.snapshot().midiReceived;
}

const std::vector<juce::uint8> identityRequestBytes { 0xF0, 0x00, 0x3B, 0x6C, 0x09, 0x36, 0x7A, 0xF7 };
const std::vector<juce::uint8> legacyRequestBytes { 0xF0, 0x7A, 0x2F, 0x10, 0x6B, 0xF7 };
const std::vector<juce::uint8> bootloaderRequestBytes { 0xF0, 0x00, 0x3B, 0x6C, 0x1E, 0x5B, 0x62, 0xF7 };
} // namespace Korvane::Test
