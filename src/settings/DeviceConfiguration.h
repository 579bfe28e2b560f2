#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace Korvane
{
/** The special settings of a configuration: the four the panel edits plus the fifth flag. */
struct SpecialSettings
{
    bool clickSound8th = false;  // CL.3: false "Same as CL.2", true "User Click U.3"
    bool clickSound16th = false; // CL.4: false "Same as CL.2", true "User Click U.4"
    int clickVolume8th = 0;      // Vo.3: 0 "Vo.2 minus 12dB", 1-9 volume (the device may hold up to 15)
    int clickVolume16th = 0;     // Vo.4: 0 "Vo.2 minus 18dB", 1-9 volume (the device may hold up to 15)
    bool byte10Bit7 = false;
};

/** The device's 26-byte configuration record (settings pages 0 and 1). The tool gives
    meaning only to the special settings and the layout version; every other byte is
    carried as it is. Compared and copied as bytes. */
struct DeviceConfiguration
{
    static constexpr int size = 26;
    static constexpr juce::uint8 supportedLayoutVersion = 3;

    std::array<juce::uint8, size> bytes {};

    bool operator== (const DeviceConfiguration& other) const { return bytes == other.bytes; }
    bool operator!= (const DeviceConfiguration& other) const { return bytes != other.bytes; }

    bool clickSound8th() const;
    bool clickSound16th() const;
    int clickVolume8th() const;
    int clickVolume16th() const;
    bool byte10Bit7() const;
    int layoutVersion() const { return bytes[25]; }
    SpecialSettings specialSettings() const;

    /** Each setter changes only its own bits; volumes are kept to their 4 bits. */
    void setClickSound8th (bool userClick);
    void setClickSound16th (bool userClick);
    void setClickVolume8th (int volume);
    void setClickVolume16th (int volume);
    void setLayoutVersion (juce::uint8 version) { bytes[25] = version; }

    /** Sets the factory values. Bytes 21 and 22 depend on the model (left alone for a
        model type other than 1 and 16); byte 13 and the layout version are kept. */
    void applyFactoryConfiguration (int modelType);
};

/** The six bytes after the configuration in page 1; they belong to the preset store. */
using PresetTail = std::array<juce::uint8, 6>;

/** Pages 2 to 10, the preset area, in page order. */
constexpr int presetImageSize = 144;
using PresetImage = std::array<juce::uint8, presetImageSize>;
} // namespace Korvane
