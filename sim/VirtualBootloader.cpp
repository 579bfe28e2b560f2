// The virtual device's bootloader: framed requests A5, c, 5A, ~c, each answered by one word.
#include "VirtualMetronome.h"

#include "base/Crc32Words.h"

namespace Korvane::Sim
{
namespace
{
    // Reply words: each request is answered by one of these, except 0x10 and 0x11, which answer
    // with a value and its complement.
    constexpr juce::uint32 accepted = 0xC0;
    constexpr juce::uint32 chunkAccepted = 0xC1;
    constexpr juce::uint32 crcMatches = 0xC7;
    constexpr juce::uint32 crcDiffers = 0xD7;
    constexpr juce::uint32 badFrame = 0xEE;

    // The low half holds the value and the high half its ones' complement, so 0x0282 gives
    // 0xFD7D0282.
    juce::uint32 withComplement (juce::uint16 value)
    {
        return juce::uint32 (value) | (juce::uint32 (juce::uint16 (~value)) << 16);
    }

    // Expected payload bytes for each command. -1 marks an unknown command, which never equals
    // length minus 4 and so fails as a bad frame. Commands 0x70 to 0x80 carry 15 words each.
    int payloadLengthFor (int command)
    {
        switch (command)
        {
            case 0x01: case 0x10: case 0x11: case 0x21: return 0;
            case 0x20: case 0x27: case 0x30: case 0x37: return 8;
            case 0x38: return 32;
            case 0x81: return 4;
            default:   return (command >= 0x70 && command <= 0x80) ? 60 : -1;
        }
    }

    /** Values travel with their complement; a mismatch means a corrupted frame. */
    bool complementsMatch (const juce::uint8* payload, int pairs)
    {
        // The first `pairs` words are values and the next `pairs` their complements: an 8-byte
        // payload is one pair, a 32-byte payload four.
        for (int i = 0; i < pairs; ++i)
            if (readLE32 (payload + 4 * i) != ~readLE32 (payload + 4 * (i + pairs)))
                return false;

        return true;
    }
} // namespace

juce::uint32 VirtualMetronome::handleBootloaderRequest (const juce::uint8* data, int length, bool forceCrcError)
{
    // The header is A5, the command, 5A, then the command XOR FF; for command 0x10 that is A5 10
    // 5A EF.
    if (length < 4 || data[0] != 0xA5 || data[2] != 0x5A || data[3] != (juce::uint8) (data[1] ^ 0xFF))
        return badFrame;

    const int command = data[1];

    if (payloadLengthFor (command) != length - 4)
        return badFrame;

    return bootloaderStep (command, data + 4, length - 4, forceCrcError);
}

juce::uint32 VirtualMetronome::bootloaderStep (int command, const juce::uint8* payload, int payloadLength,
                                                bool forceCrcError)
{
    // Only 8- and 32-byte payloads carry complements; chunks and 0x81 are taken as sent.
    if ((payloadLength == 8 || payloadLength == 32) && ! complementsMatch (payload, payloadLength / 8))
        return badFrame;

    const auto value = payloadLength >= 4 ? readLE32 (payload) : 0u;

    switch (command)
    {
        case 0x10: return withComplement ((juce::uint16) state.modelType);
        case 0x11: return withComplement (state.versionWord);
        case 0x01:
            // Sets restartAfterReply to false: a restart into normal firmware, not into the
            // bootloader.
            restartAfterReply = false;
            return accepted;
        case 0x20:
            state.flash.erase ((int) value);
            state.erasedPages.insert ((int) value);
            return accepted;
        case 0x21:
            // 0xFFFF marks no stored firmware, so the device's next arrival stays in its
            // bootloader.
            state.versionWord = 0xFFFF;
            return accepted;
        case 0x27:
            state.versionWord = (juce::uint16) value;
            return accepted;
        case 0x30:
        {
            const bool matches = ! forceCrcError
                              && crc32Words (state.pageBuffer.data(), state.pageBuffer.size()) == value;
            return matches ? crcMatches : crcDiffers;
        }
        case 0x37:
            // Keyed by the page number without bit 31, while the page word is kept as sent.
            state.flash[(int) (value & 0x7FFFFFFF)] = { value, state.pageBuffer };
            return accepted;
        case 0x38:
            // Only the four values are kept; their complements were checked above.
            for (size_t i = 0; i < 4; ++i)
                state.initVector[i] = readLE32 (payload + 4 * i);
            return accepted;
        case 0x81:
            // Chunks cover words 0 to 254 (17 commands of 15 words), so a full page takes 0x70 to
            // 0x80 and then 0x81.
            state.pageBuffer[255] = value;
            return accepted;
        default:
            break;
    }

    if (command < 0x70 || command > 0x80)
        return badFrame;

    // Command 0x80 writes words 240 to 254.
    const auto first = (size_t) (command - 0x70) * 15;

    for (size_t i = 0; i < 15; ++i)
        state.pageBuffer[first + i] = readLE32 (payload + 4 * i);

    return chunkAccepted;
}
} // namespace Korvane::Sim
