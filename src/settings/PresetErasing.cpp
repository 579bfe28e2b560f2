// Erasing the presets: the tail of page 1 and pages 2 to 10 become 0xFF.
#include "settings/CommandChannel.h"

#include "settings/SettingsPages.h"

#include <algorithm>

namespace Korvane
{
bool CommandChannel::erasePresets()
{
    if (! makeLinkUsable())
        return false;

    // Page 1 starts with configuration bytes 16-25, which must survive the erase.
    juce::uint8 page1[pageSize] {};

    if (! readBlock (firstConfigurationPage + 1, page1))
    {
        settingsError = "Failed to read EEPROM page 1";
        return false;
    }

    constexpr int tailOffset = DeviceConfiguration::size - pageSize;
    std::fill (page1 + tailOffset, page1 + pageSize, (juce::uint8) 0xFF);

    auto status = writeStatusWritten;

    if (! writeBlock (firstConfigurationPage + 1, page1, status))
    {
        settingsError = "Failed to erase presets in EEPROM page 1";
        return false;
    }

    if (status > writeStatusWrittenAlt)
    {
        settingsError = "Device rejected EEPROM page 1 write";
        return false;
    }

    PresetImage erased;
    erased.fill (0xFF);

    if (! sendPresets (erased))
        return false;

    presetTail.fill (0xFF);
    return true;
}
} // namespace Korvane
