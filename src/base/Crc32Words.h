#pragma once

#include <juce_core/juce_core.h>

namespace Korvane
{
/** The device's word CRC: reflected polynomial 0xEDB88320, initial value all ones,
    no final inversion, over 32-bit words (CRC-32/JAMCRC of their little-endian bytes). */
juce::uint32 crc32Words (const juce::uint32* words, size_t count);

/** Little-endian helpers for the device's wire formats. */
inline juce::uint32 readLE32 (const juce::uint8* bytes)
{
    return juce::uint32 (bytes[0]) | (juce::uint32 (bytes[1]) << 8)
         | (juce::uint32 (bytes[2]) << 16) | (juce::uint32 (bytes[3]) << 24);
}

inline juce::uint16 readLE16 (const juce::uint8* bytes)
{
    return (juce::uint16) (bytes[0] | (bytes[1] << 8));
}

inline void writeLE16 (juce::uint8* bytes, juce::uint16 value)
{
    bytes[0] = (juce::uint8) value;
    bytes[1] = (juce::uint8) (value >> 8);
}

inline void writeLE32 (juce::uint8* bytes, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = (juce::uint8) (value >> (8 * i));
}

/** CRC of bytes taken as little-endian words; the length must be a multiple of 4. */
juce::uint32 crc32WordsOfBytes (const juce::uint8* bytes, size_t length);
} // namespace Korvane
