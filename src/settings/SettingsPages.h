#pragma once

#include "settings/DeviceConfiguration.h"

namespace Korvane
{
/** Where the settings live on the device: 16-byte pages; 0 and 1 hold the configuration
    and the preset tail, 2 to 10 the presets. */
constexpr int pageSize = 16;
constexpr int firstConfigurationPage = 0;
constexpr int configurationPageCount = 2;
constexpr int configurationImageSize = configurationPageCount * pageSize;
constexpr int firstPresetPage = 2;
constexpr int presetPageCount = presetImageSize / pageSize;

static_assert (DeviceConfiguration::size + std::tuple_size<PresetTail>::value == configurationImageSize);
static_assert (presetPageCount * pageSize == presetImageSize);
} // namespace Korvane
