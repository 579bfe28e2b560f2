// The job runner's exchanges with the firmware service.
#include "firmware/FirmwareUpgrader.h"

#include "firmware/UsageReport.h"

namespace Korvane
{
// The catalogue returns an empty text on success and the user message on failure; only a failure
// replaces lastError.
bool FirmwareUpgrader::fetchCatalogue()
{
    const auto failure = catalogue.fetchCatalogue (session.modelType());

    if (failure.isEmpty())
        return true;

    lastError = failure;
    return false;
}

bool FirmwareUpgrader::downloadSelected (const juce::String& versionText)
{
    // Progress starts at 0 and follows the catalogue's download through ctx. It is set to 1.0 only
    // on success, so a failed download leaves the bar where it stopped.
    ctx.progress (0.0);
    const auto status = catalogue.downloadPackage (versionText, [this] (double p) { ctx.progress (p); });

    if (status != PackageStatus::Ok)
    {
        lastError = downloadFailureMessage (status, versionText);
        return false;
    }

    ctx.progress (1.0);
    return true;
}

void FirmwareUpgrader::reportUsage (const juce::String& newVersionText)
{
    UsageFacts facts;
    facts.modelType = session.modelType();
    facts.firmwareFrom = session.firmwareNumber();
    facts.firmwareTo = newVersionText;
    facts.appName = tool.name;
    facts.appVersion = tool.version;
    // The model and current firmware number come from the session as it stands before the new
    // version runs.
    facts.fillFromSystem();
    Korvane::reportUsage (serviceBase, facts);
}
} // namespace Korvane
