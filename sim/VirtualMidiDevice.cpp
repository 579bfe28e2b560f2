/*
 * Simulates the MIDI side of the device firmware. answerMidiMessage logs each incoming message in
 * the state. It answers only exact byte matches of the identity or legacy request, according to
 * the bootloader flag, and flags a restart on the bootloader request. The reply builders pack the
 * model and version into 4-bit data bytes wrapped as SysEx, and addReply applies the fault
 * settings held in the state.
 */
#include "VirtualMidiDevice.h"

namespace Korvane::Sim
{
namespace
{
    const std::vector<juce::uint8> identityRequest { 0xF0, 0x00, 0x3B, 0x6C, 0x09, 0x36, 0x7A, 0xF7 };
    const std::vector<juce::uint8> legacyIdentityRequest { 0xF0, 0x7A, 0x2F, 0x10, 0x6B, 0xF7 };
    const std::vector<juce::uint8> bootloaderRequest { 0xF0, 0x00, 0x3B, 0x6C, 0x1E, 0x5B, 0x62, 0xF7 };

    const std::vector<juce::uint8> noteOn { 0x90, 0x3C, 0x64 };

    std::vector<juce::uint8> sysEx (std::vector<juce::uint8> data)
    {
        data.insert (data.begin(), 0xF0);
        data.push_back (0xF7);
        return data;
    }

    void addReply (const DeviceState& state, MidiAnswer& answer, std::vector<juce::uint8> reply)
    {
        // A raw reply from the state replaces the built reply whole, whatever was asked.
        if (! state.midiRawReply.empty())
            reply = state.midiRawReply;

        // The extra note is sent with no delay, so it arrives before the reply, which waits
        // midiReplyDelayMs.
        if (state.midiNoteFirst)
            answer.messages.push_back ({ 0, noteOn });

        answer.messages.push_back ({ state.midiReplyDelayMs, std::move (reply) });
    }
} // namespace

std::vector<juce::uint8> identityReply (int modelType, juce::uint16 version, int dataBytes)
{
    std::vector<juce::uint8> data;

    // Four nibbles, lowest first: model 0x0123 gives 3, 2, 1, 0; version 0x0456 then adds 6, 5, 4,
    // 0.
    for (int shift = 0; shift < 16; shift += 4)
        data.push_back ((juce::uint8) ((modelType >> shift) & 0x0F));

    for (int shift = 0; shift < 16; shift += 4)
        data.push_back ((juce::uint8) ((version >> shift) & 0x0F));

    // Resizing after packing pads with zeros or cuts the tail; with dataBytes 6 the example above
    // keeps only 3, 2, 1, 0, 6, 5.
    data.resize ((size_t) juce::jmax (0, dataBytes), 0);
    return sysEx (std::move (data));
}

std::vector<juce::uint8> legacyIdentityReply (juce::uint16 version, int dataBytes)
{
    std::vector<juce::uint8> data ((size_t) juce::jmax (0, dataBytes));

    // Filler bytes count 0 to 15 and repeat; the last four are then overwritten.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (juce::uint8) (i & 0x0F);

    if (data.size() >= 4)
    {
        // Minor in the first two bytes, major in the last two; no release channel.
        auto* last = data.data() + data.size() - 4;
        // Version 261 gives the last four bytes 5, 0, 2, 0 from bits 0–3, 4–6, 7–10 and 11–13.
        last[0] = (juce::uint8) (version & 0x0F);
        last[1] = (juce::uint8) ((version >> 4) & 0x07);
        last[2] = (juce::uint8) ((version >> 7) & 0x0F);
        last[3] = (juce::uint8) ((version >> 11) & 0x07);
    }

    return sysEx (std::move (data));
}

MidiAnswer answerMidiMessage (DeviceState& state, const std::vector<juce::uint8>& message)
{
    state.midiReceived.push_back (message);
    MidiAnswer answer;

    // Checked before midiSilent, so a silent device still takes the bootloader request.
    if (message == bootloaderRequest)
    {
        answer.restartIntoBootloader = true;
        return answer;
    }

    if (state.midiSilent)
        return answer;

    if (message == identityRequest && ! state.oldBootloader)
    {
        const auto model = state.midiReportedModel.value_or (state.modelType);
        addReply (state, answer, identityReply (model, state.firmwareVersion, state.identityReplyDataBytes));
    }
    else if (message == legacyIdentityRequest && state.oldBootloader)
    {
        addReply (state, answer, legacyIdentityReply (state.firmwareVersion, state.legacyReplyDataBytes));
    }

    return answer;
}
} // namespace Korvane::Sim
