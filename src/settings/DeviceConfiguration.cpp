/*
 * Reads and writes the special settings as single bits and upper nibbles of the 26-byte record,
 * leaving every other bit of the bytes they share as it was, and gathers the five values for
 * specialSettings() through the same getters. applyFactoryConfiguration overwrites the record from
 * a table in which -1 marks the bytes to keep, then sets bytes 21 and 22 for two models.
 */
#include "settings/DeviceConfiguration.h"

#include "base/ModelTable.h"

namespace Korvane
{
namespace
{
    constexpr int clickSoundByte = 1;
    constexpr juce::uint8 clickSound8thBit = 0x40;
    constexpr juce::uint8 clickSound16thBit = 0x80;
    constexpr int clickVolume8thByte = 2;
    constexpr int clickVolume16thByte = 3;
    constexpr int byte10 = 10;
    constexpr juce::uint8 byte10Bit7Mask = 0x80;

    void setBit (juce::uint8& byte, juce::uint8 mask, bool on)
    {
        // The complement of the mask is an int, so the cast trims it back to a byte; for example
        // 0xC1 with mask 0x40 turned off gives 0x81.
        byte = (juce::uint8) (on ? (byte | mask) : (byte & ~mask));
    }

    /** The volumes live in the upper nibble; the lower nibble is another device setting. */
    void setHighNibble (juce::uint8& byte, int value)
    {
        jassert (value >= 0 && value <= 15);
        // The value is masked as well as asserted, so a release build still keeps it to 4 bits (17
        // becomes 1); 9 written into 0x35 gives 0x95.
        byte = (juce::uint8) ((byte & 0x0F) | ((value & 0x0F) << 4));
    }
} // namespace

bool DeviceConfiguration::clickSound8th() const   { return (bytes[clickSoundByte] & clickSound8thBit) != 0; }
bool DeviceConfiguration::clickSound16th() const  { return (bytes[clickSoundByte] & clickSound16thBit) != 0; }
// The shift drops the lower nibble, so a volume reads as 0 to 15.
int DeviceConfiguration::clickVolume8th() const   { return bytes[clickVolume8thByte] >> 4; }
int DeviceConfiguration::clickVolume16th() const  { return bytes[clickVolume16thByte] >> 4; }
bool DeviceConfiguration::byte10Bit7() const      { return (bytes[byte10] & byte10Bit7Mask) != 0; }

SpecialSettings DeviceConfiguration::specialSettings() const
{
    return { clickSound8th(), clickSound16th(), clickVolume8th(), clickVolume16th(), byte10Bit7() };
}

void DeviceConfiguration::setClickSound8th (bool userClick)  { setBit (bytes[clickSoundByte], clickSound8thBit, userClick); }
void DeviceConfiguration::setClickSound16th (bool userClick) { setBit (bytes[clickSoundByte], clickSound16thBit, userClick); }
void DeviceConfiguration::setClickVolume8th (int volume)     { setHighNibble (bytes[clickVolume8thByte], volume); }
void DeviceConfiguration::setClickVolume16th (int volume)    { setHighNibble (bytes[clickVolume16thByte], volume); }

void DeviceConfiguration::applyFactoryConfiguration (int modelType)
{
    // Byte 13 is not part of the factory configuration and byte 25 is the layout
    // version, which only the device knows: both keep their values. Bytes 21 and 22
    // follow the model below.
    constexpr int keep = -1;
    // One entry per byte, 26 in all, matching the loop over bytes; indexes 13, 21, 22 and 25 hold
    // keep.
    constexpr int factory[size] = { 1, 2, 4, 4, 35, 1, 1, 0, 1, 2, 0, 1, 2, keep, 120, 0,
                                    0, 0, 0, 0, 0, keep, keep, 1, 0, keep };

    for (size_t i = 0; i < bytes.size(); ++i)
        if (factory[i] != keep)
            bytes[i] = (juce::uint8) factory[i];

    // A pendel2Model gets 1 in both bytes and a cadenzorModel 0; any other model keeps whatever
    // those bytes held.
    if (modelType == cadenzorModel || modelType == pendel2Model)
        bytes[21] = bytes[22] = (modelType == pendel2Model ? 1 : 0);
}
} // namespace Korvane
