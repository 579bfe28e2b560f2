// Writing runs of settings pages, with the messages for each way a page write can fail.
#include "settings/CommandChannel.h"

#include "settings/SettingsPages.h"

#include <algorithm>

namespace Korvane
{
namespace
{
    /** What goes after "Failed to send <what> - " for a failed page write. */
    const char* pageFailureText (bool transferred, WriteStatus status)
    {
        // A failed transfer is reported as such, and the status is then not looked at.
        if (! transferred)
            return "error communicating with the device";

        // Null means the page was accepted: both written statuses and any status not listed here
        // count as success.
        switch (status)
        {
            case writeStatusCrcError:    return "device returned a CRC error";
            case writeStatusSaveFailed:  return "device failed to save the settings to memory";
            case writeStatusDeviceError: return "device returned an error";
            case writeStatusWritten:
            case writeStatusWrittenAlt:
            default:                     return nullptr;
        }
    }
} // namespace

// Pages go out in order, so on a failure the earlier ones stay written and the later ones are
// never tried; `data` must hold pageCount times pageSize bytes, and a count of zero writes nothing
// and succeeds.
bool CommandChannel::sendPages (int firstPage, int pageCount, const juce::uint8* data, const char* what)
{
    for (int i = 0; i < pageCount; ++i)
    {
        // It starts as written, so a status that is left unchanged counts as success.
        auto status = writeStatusWritten;
        const bool transferred = writeBlock (firstPage + i, data + i * pageSize, status);

        if (const auto* failure = pageFailureText (transferred, status))
        {
            // For example "Failed to send presets - device returned a CRC error".
            settingsError = juce::String ("Failed to send ") + what + " - " + failure;
            return false;
        }
    }

    return true;
}

bool CommandChannel::sendConfiguration (const DeviceConfiguration& config, const PresetTail& tail)
{
    // The 32-byte image holds the 26 configuration bytes and then the 6 tail bytes, which the
    // sizes in SettingsPages.h are asserted to fill exactly.
    juce::uint8 image[configurationImageSize] {};
    std::copy (config.bytes.begin(), config.bytes.end(), image);
    std::copy (tail.begin(), tail.end(), image + DeviceConfiguration::size);

    return sendPages (firstConfigurationPage, configurationPageCount, image, "configuration");
}

bool CommandChannel::sendPresets (const PresetImage& presets)
{
    // The 144 preset bytes make the nine pages 2 to 10.
    return sendPages (firstPresetPage, presetPageCount, presets.data(), "presets");
}
} // namespace Korvane
