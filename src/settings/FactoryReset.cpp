#include "settings/FactoryReset.h"

namespace Korvane
{
bool writeFactorySettings (CommandChannel& channel, int modelType)
{
    channel.reconnect();

    // The factory values keep a few of the device's own bytes, so they are read first:
    // a copy never read would put zeros there.
    if (! channel.readSettings())
        return false;

    channel.applyFactoryConfiguration (modelType);

    // A write the device's layout refuses erases nothing either.
    return channel.writeSettings (true, true) != writeFailed && channel.erasePresets();
}
} // namespace Korvane
