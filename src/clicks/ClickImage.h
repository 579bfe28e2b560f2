#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace Korvane
{
/** What one custom click slot holds on the device: 4096 mono samples, 16-bit signed
    little-endian, in eight pages of 1024 bytes. */
using ClickImage = std::array<juce::uint8, 8192>;

/** The erased pattern (every byte 0xFF), which the deletion writes into the slots. */
inline ClickImage erasedClickImage()
{
    ClickImage image;
    image.fill (0xFF);
    return image;
}
} // namespace Korvane
