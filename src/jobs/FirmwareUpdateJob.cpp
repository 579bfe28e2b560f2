#include "jobs/FirmwareUpdateJob.h"

#include "firmware/UsageReport.h"
#include "jobs/BootloaderProgrammer.h"
#include "jobs/DeviceRestart.h"

namespace Korvane
{
FirmwareUpdateJob::FirmwareUpdateJob (DeviceSession& deviceSession, const Environment& environment,
                                      const juce::String& versionText)
    : DeviceJob (deviceSession), serviceBase (environment.serviceBase), tool (environment.tool),
      selectedVersion (versionText)
{
}

bool FirmwareUpdateJob::body (JobContext& ctx, juce::String& error)
{
    FirmwareCatalogue catalogue (serviceBase);

    if (! download (ctx, catalogue, error) || ctx.shouldStop())
        return false;

    const auto& v = selectedVersion;

    // A package without pages passes its checks, but programming it would erase the
    // version and every application page and leave nothing in their place.
    if (catalogue.getPageCount() == 0)
    {
        error = downloadFailureMessage (PackageStatus::Invalid, v);
        return false;
    }

    BootloaderProgrammer programmer (session, ctx);
    ctx.status ("Verifying firmware " + v + "...");

    if (! programmer.verify (catalogue, v) || ctx.shouldStop())
    {
        error = programmer.error();
        return false;
    }

    ctx.status ("Updating device firmware to " + v + "...");

    if (! programmer.write (catalogue, v) || ctx.shouldStop())
    {
        error = programmer.error();
        return false;
    }

    ctx.status ("Waiting for device to restart...");
    return restartIntoNewFirmware (ctx, error);
}

bool FirmwareUpdateJob::download (JobContext& ctx, FirmwareCatalogue& catalogue, juce::String& error)
{
    ctx.status ("Connecting to download service...");
    ctx.progress (0.0);
    error = catalogue.fetchCatalogue (session.modelType());

    if (error.isNotEmpty())
        return false;

    ctx.progress (1.0);

    // The version the user confirmed, looked up in the list just fetched: a version
    // published in between is never installed without a question.
    if (! catalogue.versionTexts().contains (selectedVersion))
    {
        error = "This firmware version is invalid, please select a valid version";
        return false;
    }

    if (ctx.shouldStop())
        return false;

    ctx.status ("Downloading firmware " + selectedVersion + "...");
    ctx.progress (0.0);
    const auto status = catalogue.downloadPackage (selectedVersion, [&ctx] (double p) { ctx.progress (p); });

    if (status != PackageStatus::Ok)
    {
        error = downloadFailureMessage (status, selectedVersion);
        return false;
    }

    ctx.progress (1.0);
    return true;
}

bool FirmwareUpdateJob::restartIntoNewFirmware (JobContext& ctx, juce::String& error)
{
    ctx.progress (0.0);
    auto result = LinkResult::Ok;
    const bool restarted = BootloaderProgrammer (session, ctx).sendRestartCommand (result);

    // The service hears of the update whether or not the restart command went through.
    reportUsage();

    if (! restarted)
    {
        error = "Upgrade was successful, but failed to restart the device: " + session.errorTextFor (result);
        return false;
    }

    if (! DeviceRestart (session, ctx).waitForNormalFirmware (true))
    {
        error = "Update was successful, but failed to reconnect to the device after restarting";
        return false;
    }

    if (ctx.shouldStop())
        return false;

    if (canonicalVersionNumber (selectedVersion) != session.firmwareNumber())
    {
        error = "Update was successful, but the device did not restart with the correct firmware version";
        return false;
    }

    ctx.progress (1.0);
    return true;
}

// Tells the service which device was updated from which version to which. Silent.
void FirmwareUpdateJob::reportUsage()
{
    UsageFacts facts;
    facts.modelType = session.modelType();
    facts.firmwareFrom = session.firmwareNumber();
    facts.firmwareTo = selectedVersion;
    facts.appName = tool.name;
    facts.appVersion = tool.version;
    facts.fillFromSystem();
    Korvane::reportUsage (serviceBase, facts);
}
} // namespace Korvane
