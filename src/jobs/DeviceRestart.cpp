#include "jobs/DeviceRestart.h"

namespace Korvane
{
bool DeviceRestart::waitForNormalFirmware (bool showProgress)
{
    bool portsFound = false;

    for (int i = 0; i < portLooks && ! portsFound; ++i)
    {
        if (showProgress)
            ctx.progress (0.1 + i / (double) portLooks * 0.89);

        if (ctx.waitAndCheckStop (restartWaitMs))
            return false;

        // The job thread looks at the port lists itself: the message thread's list
        // watcher may not have seen the device come back yet.
        session.refreshPortLists();
        portsFound = session.midi().openPorts();
    }

    return portsFound && (session.probeUsb() || session.probeMidi());
}
} // namespace Korvane
