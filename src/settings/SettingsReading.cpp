// Reading the configuration pages (0 and 1) and making the link usable first.
#include "settings/CommandChannel.h"

#include "settings/SettingsPages.h"

#include <algorithm>

namespace Korvane
{
bool CommandChannel::makeLinkUsable()
{
    if (reconnect())
        return true;

    // The first failure usually says more than "disconnected"; keep it.
    if (settingsError.isEmpty())
        settingsError = "The device was disconnected!";

    return false;
}

bool CommandChannel::readConfiguration (DeviceConfiguration& config, PresetTail& tail)
{
    juce::uint8 image[configurationImageSize] {};

    if (! readBlock (firstConfigurationPage, image) || ! readBlock (firstConfigurationPage + 1, image + pageSize))
    {
        settingsError = "Failed to communicate with the device over USB";
        return false;
    }

    std::copy (image, image + DeviceConfiguration::size, config.bytes.begin());
    std::copy (image + DeviceConfiguration::size, image + configurationImageSize, tail.begin());
    return true;
}

bool CommandChannel::readSettings()
{
    if (! makeLinkUsable() || ! readConfiguration (loadedConfig, presetTail))
        return false;

    workingConfig = loadedConfig;
    return true;
}
} // namespace Korvane
