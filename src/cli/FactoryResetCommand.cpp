// `factory-reset`: the factory settings written, the presets erased, the custom clicks
// deleted by a job, in the panel's order.
#include "cli/CommandRunner.h"

#include "jobs/ClickJobs.h"
#include "settings/FactoryReset.h"

namespace Korvane::Cli
{
namespace
{
    CommandResult resetFailure (const juce::String& errorText)
    {
        // Exit 1, with the channel's or the job's error text after the fixed apology.
        return CommandResult::failure (exitFailed, "The factory reset of the device failed, please try again or contact "
                                                   "support.\n\nError: " + errorText);
    }
} // namespace

CommandResult CommandRunner::factoryReset (const CommandRequest& request)
{
    // An operand is refused with exit 2 before the device is touched.
    if (! request.operands.isEmpty())
        return CommandResult::failure (exitUsage, "factory-reset takes no operand");

    CommandResult result;

    // The device must run its firmware. The question comes only after detection passes, and
    // `result` holds either refusal.
    if (! detectDevice (Need::normal, result)
        || ! confirm (request, "Are you sure you want to reset the device to factory settings? This action cannot be undone.",
                      result))
        return result;

    const bool written = writeFactorySettings (channel(), status().device.modelType);
    // The channel is closed whether or not the write succeeded, before the click job uses the
    // session.
    channel().close();

    if (! written)
        return resetFailure (channel().getSettingsError());

    ClickDeletionJob job (session());
    const auto outcome = runJob (job);

    // An interrupt that stopped the job leaves the settings written but the clicks possibly still
    // there, so the reply says how to finish.
    if (interrupted && ! outcome.success)
    {
        detectAfterStop();
        return stoppedJobResult ("The factory settings are written; to delete the custom clicks too, run factory-reset again.");
    }

    if (! outcome.success)
        return resetFailure (outcome.message);

    // On success the result keeps no fields; the runner adds "ok" and "exitCode".
    result.message = "The device has been successfully reset to factory settings.";
    return result;
}
} // namespace Korvane::Cli
