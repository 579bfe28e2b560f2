/*
 * Tests DeviceConfiguration's raw bytes. Each setter is checked to change only its own bits. The
 * getters are checked to read fixed bit and nibble positions. applyFactoryConfiguration is checked
 * byte by byte for several models, including bytes it must leave alone.
 */
#include "settings/DeviceConfiguration.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Korvane;

namespace
{
// Every byte is set to value, so any bit a setter touches shows up against a uniform background.
DeviceConfiguration filledWith (juce::uint8 value)
{
    DeviceConfiguration config;
    config.bytes.fill (value);
    return config;
}

/** The bits that differ between two configurations, per byte. */
std::array<juce::uint8, DeviceConfiguration::size> changedBits (const DeviceConfiguration& a, const DeviceConfiguration& b)
{
    // XOR per byte: a bit is 1 exactly where a and b differ, and the braces start every byte at
    // zero.
    std::array<juce::uint8, DeviceConfiguration::size> diff {};

    for (size_t i = 0; i < diff.size(); ++i)
        diff[i] = (juce::uint8) (a.bytes[i] ^ b.bytes[i]);

    return diff;
}
} // namespace

TEST (DeviceConfiguration, EachSetterChangesExactlyItsOwnBits)
{
    struct Case
    {
        const char* field;
        std::function<void (DeviceConfiguration&, bool on)> set;
        size_t byte;
        juce::uint8 mask;
    };

    // The volume setters are given 15 or 0, so the whole high nibble (0xF0) of their byte flips.
    const Case cases[] = {
        { "CL.3", [] (auto& c, bool on) { c.setClickSound8th (on); }, 1, 0x40 },
        { "CL.4", [] (auto& c, bool on) { c.setClickSound16th (on); }, 1, 0x80 },
        { "Vo.3", [] (auto& c, bool on) { c.setClickVolume8th (on ? 15 : 0); }, 2, 0xF0 },
        { "Vo.4", [] (auto& c, bool on) { c.setClickVolume16th (on ? 15 : 0); }, 3, 0xF0 },
    };

    // From all ones the field is cleared, from all zeros it is set; nothing else moves.
    for (const auto& c : cases)
    {
        for (bool on : { false, true })
        {
            // Starting from the opposite value guarantees the setter must change every bit of its
            // mask; the expected difference is that mask at that byte and zero everywhere else.
            const auto before = filledWith (on ? 0x00 : 0xFF);
            auto after = before;
            c.set (after, on);

            std::array<juce::uint8, DeviceConfiguration::size> expected {};
            expected[c.byte] = c.mask;
            EXPECT_EQ (changedBits (before, after), expected) << c.field << " " << on;
        }
    }
}

TEST (DeviceConfiguration, GettersReadTheirBitsAndVolumesKeepToTheirNibble)
{
    DeviceConfiguration config;
    // 0x7F has bit 6 set (8th-note click on) and bit 7 clear (16th-note click off); the other bits
    // are set to show they do not leak into either flag.
    config.bytes[1] = 0x40 | 0x3F;
    // The high nibble 9 of 0x9A is the 8th-note volume; likewise the high nibble of 0xC5 gives the
    // 16th-note volume 12.
    config.bytes[2] = 0x9A;
    config.bytes[3] = 0xC5;
    config.bytes[10] = 0x80;
    config.bytes[25] = 3;

    const auto s = config.specialSettings();
    EXPECT_TRUE (s.clickSound8th);
    EXPECT_FALSE (s.clickSound16th);
    EXPECT_EQ (s.clickVolume8th, 9);
    EXPECT_EQ (s.clickVolume16th, 12);
    EXPECT_TRUE (s.byte10Bit7);
    EXPECT_EQ (config.layoutVersion(), 3);

    config.setClickVolume8th (7);
    // 7 replaces only the high nibble: 0x9A becomes 0x7A, and the low nibble A is kept.
    EXPECT_EQ (config.bytes[2], 0x7A);
}

TEST (DeviceConfiguration, FactoryValuesByteByByte)
{
    // -1: the byte keeps what it held (0xAB here).
    const int common[DeviceConfiguration::size] = { 1, 2, 4, 4, 35, 1, 1, 0, 1, 2, 0, 1, 2, -1, 120, 0,
                                                    0, 0, 0, 0, 0, -2, -2, 1, 0, -1 };
    // In the common table, -2 marks bytes 21 and 22, which take the per-model value. Models 1 and
    // 16 write 0 and 1; models 0 and 5 leave them at 0xAB.
    const std::pair<int, int> models[] = { { 1, 0 }, { 16, 1 }, { 0, -1 }, { 5, -1 } }; // model, bytes 21/22

    for (auto [model, modelByte] : models)
    {
        auto config = filledWith (0xAB);
        config.applyFactoryConfiguration (model);

        for (size_t i = 0; i < config.bytes.size(); ++i)
        {
            // Trace for byte 21 and model 5: -2 becomes -1, and -1 becomes 0xAB.
            int expected = common[i] == -2 ? modelByte : common[i];
            expected = expected == -1 ? 0xAB : expected;
            EXPECT_EQ (config.bytes[i], expected) << "model " << model << " byte " << i;
        }
    }
}
