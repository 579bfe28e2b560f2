// The firmware update on the job thread, from the catalogue to the confirmed new
// version, and the restart out of the bootloader.
#include "firmware/FirmwareUpgrader.h"

namespace Korvane
{
void FirmwareUpgrader::runFirmwareUpdate()
{
    ctx.status ("Connecting to download service...");
    ctx.progress (0.0);

    if (! fetchCatalogue())
        return;

    ctx.progress (1.0);

    // The version the user confirmed, looked up in the list just fetched: a version
    // published in between is never installed without a question.
    if (! getVersionTexts().contains (selectedVersion))
    {
        lastError = "This firmware version is invalid, please select a valid version";
        return;
    }

    const auto v = selectedVersion;

    if (ctx.shouldStop())
        return;

    ctx.status ("Downloading firmware " + v + "...");

    if (! downloadSelected (v) || ctx.shouldStop())
        return;

    // A package without pages passes its checks, but programming it would erase the
    // version and every application page and leave nothing in their place.
    if (catalogue.getPageCount() == 0)
    {
        lastError = downloadFailureMessage (PackageStatus::Invalid, v);
        return;
    }

    ctx.status ("Verifying firmware " + v + "...");

    if (! verifyFirmware (v) || ctx.shouldStop())
        return;

    ctx.status ("Updating device firmware to " + v + "...");

    if (! writeFirmware (v) || ctx.shouldStop())
        return;

    ctx.status ("Waiting for device to restart...");
    auto result = LinkResult::Ok;

    switch (restartToNormalFirmware (true, result, true, v))
    {
        case RestartOutcome::back:
        {
            if (ctx.shouldStop())
                return;

            if (canonicalVersionNumber (v) == session.firmwareNumber())
            {
                ctx.progress (1.0);
                succeeded = true;
            }
            else
            {
                lastError = "Update was successful, but the device did not restart with the correct firmware version";
            }
            break;
        }
        case RestartOutcome::commandFailed:
            lastError = "Upgrade was successful, but failed to restart the device: " + errorTextFor (result);
            break;
        case RestartOutcome::notBack:
        default:
            lastError = "Update was successful, but failed to reconnect to the device after restarting";
            break;
    }
}

FirmwareUpgrader::RestartOutcome FirmwareUpgrader::restartToNormalFirmware (bool showProgress, LinkResult& result,
                                                                            bool sendReport,
                                                                            const juce::String& newVersionText)
{
    if (showProgress)
        ctx.progress (0.0);

    result = LinkResult::Ok;

    // A refused command (a wrong reply word) leaves `result` Ok but is still a failed restart.
    const bool restarted = runStep ("restart to normal firmware", result, commandStep (0x01));

    if (sendReport)
        reportUsage (newVersionText);

    if (! restarted)
        return RestartOutcome::commandFailed;

    bool portsFound = false;

    for (int i = 0; i < restartLooks && ! portsFound; ++i)
    {
        if (showProgress)
            ctx.progress (0.1 + i / (double) restartLooks * 0.89);

        if (ctx.waitAndCheckStop (restartWaitMs))
            return RestartOutcome::notBack;

        // The job thread looks at the port lists itself: the message thread's list
        // watcher may not have seen the device come back yet.
        session.refreshPortLists();
        portsFound = session.midi().openPorts();
    }

    // What the probes find wrong on the way is the session's: after a failed job the
    // user reads why the job failed, not that the USB probe of a device reached only
    // through MIDI found nothing.
    if (portsFound && (session.probeUsb() || session.probeMidi()))
        return RestartOutcome::back;

    return RestartOutcome::notBack;
}
} // namespace Korvane
