/*
 * Computes a reflected CRC over 32-bit words. Each word is XORed into a register that starts at
 * all ones and is then shifted 32 times, and there is no final inversion.
 */
#include "base/Crc32Words.h"

namespace Korvane
{
namespace
{
    juce::uint32 addWord (juce::uint32 crc, juce::uint32 word)
    {
        crc ^= word;

        for (int bit = 0; bit < 32; ++bit)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;

        return crc;
    }
} // namespace

juce::uint32 crc32Words (const juce::uint32* words, size_t count)
{
    juce::uint32 crc = 0xFFFFFFFFu;

    for (size_t i = 0; i < count; ++i)
        crc = addWord (crc, words[i]);

    return crc;
}

juce::uint32 crc32WordsOfBytes (const juce::uint8* bytes, size_t length)
{
    jassert (length % 4 == 0);
    juce::uint32 crc = 0xFFFFFFFFu;

    // Bytes after the last whole word are never read, so a length that is not a multiple of 4
    // loses its tail in builds where the assertion is off.
    for (size_t i = 0; i + 4 <= length; i += 4)
        crc = addWord (crc, readLE32 (bytes + i));

    return crc;
}
} // namespace Korvane
