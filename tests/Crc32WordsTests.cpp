/*
 * Checks crc32Words against zlib's crc32: for empty, single-word, fixed and random inputs, its
 * result must be the bitwise complement of the standard CRC-32 over the words' bytes taken low
 * byte first. It also checks that crc32WordsOfBytes gives the same result as crc32Words on the
 * same data read as little-endian words.
 */
#include "base/Crc32Words.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace Korvane;

namespace
{
// The word CRC is the complement of the standard CRC-32 of the words' little-endian bytes.
juce::uint32 referenceCrc (const std::vector<juce::uint32>& words)
{
    std::vector<unsigned char> raw;

    for (auto w : words)
        for (int i = 0; i < 4; ++i)
            raw.push_back ((unsigned char) (w >> (8 * i)));

    return ~(juce::uint32) crc32 (0L, raw.data(), (uInt) raw.size());
}
} // namespace

TEST (Crc32Words, MatchesTheComplementOfStandardCrc32)
{
    // The fixed seed gives the same random inputs on every run, so a failure can be repeated.
    juce::Random random (1234);
    std::vector<std::vector<juce::uint32>> inputs = { {}, { 0 }, { 0xFFFFFFFF }, { 0x12345678, 0x9ABCDEF0 } };

    for (int n : { 4, 8, 256 })
    {
        std::vector<juce::uint32> words;

        for (int i = 0; i < n; ++i)
            words.push_back ((juce::uint32) random.nextInt64());

        inputs.push_back (words);
    }

    for (const auto& words : inputs)
        EXPECT_EQ (crc32Words (words.data(), words.size()), referenceCrc (words)) << words.size();

    // With no words, zlib's CRC of nothing is 0, and its complement is 0xFFFFFFFF.
    EXPECT_EQ (crc32Words (nullptr, 0), 0xFFFFFFFFu);
}

TEST (Crc32Words, BytesAreReadAsLittleEndianWords)
{
    // The first four bytes, read low byte first, form 0x12345678, and the next four form 1.
    const juce::uint8 raw[8] = { 0x78, 0x56, 0x34, 0x12, 1, 0, 0, 0 };
    const juce::uint32 words[2] = { 0x12345678, 1 };
    EXPECT_EQ (crc32WordsOfBytes (raw, 8), crc32Words (words, 2));
}
