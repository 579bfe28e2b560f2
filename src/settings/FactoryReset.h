#pragma once

#include "settings/CommandChannel.h"

namespace Korvane
{
/** The settings half of a factory reset: the device's configuration read, the factory
    values of its model written whatever the device holds, and the presets erased. False
    leaves the reason in the channel's settings error; the link stays as it was left. */
bool writeFactorySettings (CommandChannel& channel, int modelType);
} // namespace Korvane
