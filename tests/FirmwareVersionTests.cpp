/*
 * Tests conversion between 16-bit version words and text, and how versions are ordered. From the
 * cases, 0x0285 reads as 5.5: the low seven bits give the minor number 5 and the next seven bits
 * give the major number 5. Adding 0x4000 makes it beta and adding 0x8000 makes it alpha. 0xFFFF
 * means invalid. formatVersion and parseVersion are lenient free functions, while
 * FirmwareVersion's setters refuse input and keep their previous state.
 */
#include "base/FirmwareVersion.h"

#include <gtest/gtest.h>

using namespace Korvane;

TEST (FirmwareVersion, FormatsNumbers)
{
    const std::pair<juce::uint16, const char*> cases[] = {
        { 0x0285, "5.5" }, { 0x4285, "5.5-beta" }, { 0x8285, "5.5-alpha" }, { 0x0000, "0.0" },
        { 0x3FFF, "127.127" }, { 0xFFFF, "Invalid firmware" }, { 0xC285, "5.5" }, { 0x0200, "4.0" },
    };

    for (auto [number, text] : cases)
        EXPECT_EQ (formatVersion (number), juce::String (text)) << number;
}

// Parsing is lenient: "5.5-rc" and " 5.05" both give 0x0285, and "x.y" gives 0x0000. A missing
// minor number or an out-of-range number gives 0xFFFF.
TEST (FirmwareVersion, ParsesTexts)
{
    const std::pair<const char*, juce::uint16> cases[] = {
        { "5.5", 0x0285 }, { "5.5-beta", 0x4285 }, { "5.5-alpha", 0x8285 }, { "4.0", 0x0200 },
        { "127.127", 0x3FFF }, { "5.5-rc", 0x0285 }, { "5", 0xFFFF }, { "128.0", 0xFFFF },
        { "5.128", 0xFFFF }, { "-1.0", 0xFFFF }, { " 5.05", 0x0285 }, { "x.y", 0x0000 },
        { "Invalid firmware", 0xFFFF }, { "99999999999999999999.1", 0xFFFF },
    };

    for (auto [text, number] : cases)
        EXPECT_EQ (parseVersion (text), number) << text;
}

TEST (FirmwareVersion, SetFromNumberAcceptsOnlyNumbersThatReadBack)
{
    FirmwareVersion v;
    EXPECT_TRUE (v.setFromNumber (0x4285));
    EXPECT_EQ (v.text, "5.5-beta");
    EXPECT_TRUE (v.isBeta);
    EXPECT_FALSE (v.isAlpha);

    // A refused number leaves number and text exactly as they were.
    EXPECT_FALSE (v.setFromNumber (0xC285)); // channel 3 has no text of its own
    EXPECT_EQ (v.number, 0x4285);
    EXPECT_EQ (v.text, "5.5-beta");

    EXPECT_TRUE (v.setFromNumber (0xFFFF));
    EXPECT_EQ (v.text, "Invalid firmware");
    EXPECT_FALSE (v.isBeta);
}

// Unlike parseVersion, setFromText accepts only canonical text. It trims whitespace and
// lower-cases the channel. On refusal it keeps "2.1", the text of 0x0101 (major 2, minor 1).
TEST (FirmwareVersion, SetFromTextAcceptsOnlyCanonicalTexts)
{
    const std::tuple<const char*, bool, const char*> cases[] = {
        { "5.5", true, "5.5" },           { "  5.5 \t", true, "5.5" },
        { "5.5-BETA", true, "5.5-beta" }, { "6.1-alpha", true, "6.1-alpha" },
        { "5.05", false, "" },            { "5.5-rc", false, "" },
        { "5.5-beta2", false, "" },       { "128.0", false, "" },
        { "5", false, "" },               { "", false, "" },
        { "Invalid firmware", false, "" },
    };

    for (auto [text, accepted, stored] : cases)
    {
        FirmwareVersion v;
        ASSERT_TRUE (v.setFromNumber (0x0101));
        EXPECT_EQ (v.setFromText (text), accepted) << text;
        EXPECT_EQ (v.text, accepted ? juce::String (stored) : juce::String ("2.1")) << text;
    }
}

TEST (FirmwareVersion, NewRecordIsInvalid)
{
    const FirmwareVersion v;
    EXPECT_EQ (v.number, 0xFFFF);
    EXPECT_EQ (v.text, "Invalid firmware");
    EXPECT_FALSE (v.isBeta || v.isAlpha);
}

// compareVersions returns -1, 0 or 1 and is antisymmetric, so each row is also checked reversed.
// 0xFFFF sorts above every real version.
TEST (FirmwareVersion, ComparesMajorThenMinorThenChannel)
{
    const std::tuple<juce::uint16, juce::uint16, int> cases[] = {
        { 0x8285, 0x4285, -1 }, { 0x4285, 0x0285, -1 }, { 0x0285, 0x0300, -1 },
        { 0x0285, 0x0285, 0 },  { 0xFFFF, 0x0285, 1 },  { 0x0300, 0x0285, 1 },
    };

    for (auto [a, b, expected] : cases)
    {
        EXPECT_EQ (compareVersions (a, b), expected) << a << " vs " << b;
        EXPECT_EQ (compareVersions (b, a), -expected) << b << " vs " << a;
    }

    // 5.5-alpha < 5.5-beta < 5.5 < 5.6-alpha < 6.0
    const juce::uint16 chain[] = { 0x8285, 0x4285, 0x0285, 0x8286, 0x0300 };

    for (size_t i = 0; i + 1 < std::size (chain); ++i)
        EXPECT_EQ (compareVersions (chain[i], chain[i + 1]), -1) << i;
}
