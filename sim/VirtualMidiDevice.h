#pragma once

#include "VirtualMetronome.h"

#include <vector>

namespace Korvane::Sim
{
/** One MIDI message the device sends, after a pause counted from the one before. */
struct TimedMidiMessage
{
    int delayMs = 0;
    std::vector<juce::uint8> bytes;
};

/** What the device does about one MIDI message it received. */
struct MidiAnswer
{
    std::vector<TimedMidiMessage> messages;
    bool restartIntoBootloader = false;
};

/** The normal firmware's MIDI side: records the message in the state, then answers the
    identity request (or, with an old bootloader, only the legacy one) and takes the
    bootloader request, with the MIDI faults the state asks for. */
MidiAnswer answerMidiMessage (DeviceState& state, const std::vector<juce::uint8>& message);

/** The identity reply: model type, then firmware version, in 4-bit pieces, least
    significant first, padded or cut to `dataBytes`. */
std::vector<juce::uint8> identityReply (int modelType, juce::uint16 version, int dataBytes);

/** The old bootloader's reply of `dataBytes` data bytes, the version in the last four. */
std::vector<juce::uint8> legacyIdentityReply (juce::uint16 version, int dataBytes);
} // namespace Korvane::Sim
