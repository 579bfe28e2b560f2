// Writing the edited configuration back to the device.
#include "settings/CommandChannel.h"

namespace Korvane
{
WriteResult CommandChannel::writeSettings (bool overwrite, bool always)
{
    if (! makeLinkUsable())
        return writeFailed;

    // Read the device again: the preset tail and the layout version must be current,
    // and the comparison below must see what the device holds now.
    DeviceConfiguration fresh;
    PresetTail freshTail {};

    if (! readConfiguration (fresh, freshTail))
        return writeFailed;

    workingConfig.setLayoutVersion ((juce::uint8) fresh.layoutVersion());

    // Another layout would be misread by the device; never write it, not even when forced.
    if (fresh.layoutVersion() != DeviceConfiguration::supportedLayoutVersion)
    {
        settingsError = "Factory reset failed. Please update your firmware before using this function.";
        return writeFailed;
    }

    presetTail = freshTail;

    if (! always && workingConfig == loadedConfig)
        return writeNothingToSave;

    if (! overwrite && fresh != loadedConfig)
        return writeChangedOnDevice;

    if (! sendConfiguration (workingConfig, presetTail))
        return writeFailed; // loadedConfig stays as it was, even if page 0 went through

    loadedConfig = workingConfig;
    return writeDone;
}
} // namespace Korvane
