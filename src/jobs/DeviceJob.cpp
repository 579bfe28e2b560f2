#include "jobs/DeviceJob.h"

#include "jobs/BootloaderProgrammer.h"
#include "jobs/DeviceRestart.h"

namespace Korvane
{
JobOutcome DeviceJob::run (JobContext& ctx)
{
    JobOutcome outcome;

    // Nothing else happens to a device that is not the one the user saw; it is not
    // held either.
    if (! session.checkUnchanged())
    {
        session.closeLinks();
        outcome.message = session.lastError();
        return outcome;
    }

    juce::String error;
    outcome.success = body (ctx, error);

    // A device still in its bootloader after a failure is sent back to its normal
    // firmware; the job's own message stays what the user reads.
    if (! outcome.success && ! ctx.shouldStop() && session.bootloader().reconnect() == LinkResult::Ok)
    {
        auto ignored = LinkResult::Ok;

        if (BootloaderProgrammer (session, ctx).sendRestartCommand (ignored))
            DeviceRestart (session, ctx).waitForNormalFirmware (false);
    }

    session.closeLinks();

    if (! outcome.success)
        outcome.message = error;

    return outcome;
}
} // namespace Korvane
