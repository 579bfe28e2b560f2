// The panel's "Check for FW Updates", its dialogs, and the result dialogs of the jobs.
#include "ui/MainComponent.h"

#include "BuildSettings.h"
#include "firmware/FirmwareOffer.h"
#include "jobs/FirmwareUpdateJob.h"

using namespace Korvane;

// Each step ends the check early: a device that is not connected gets its detected status, and a
// device with an old bootloader gets the instructions dialog. Only a connected device with a newer
// bootloader goes on to the check, which either fetches the list or shows why it failed.
void MainComponent::checkForFirmwareUpdates()
{
    updateDeviceStatus();

    // The detection just made is shown as it is: detecting again would turn "The
    // device was disconnected." into "No device connected." before the user saw it.
    if (! deviceStatus().connected)
    {
        showDetectedStatus();
        return;
    }

    // An old bootloader is refused before any check or fetch, so the firmware list is never
    // requested for it.
    if (deviceStatus().device.oldBootloader)
    {
        showOldBootloaderDialog();
        return;
    }

    // The check's result is read before the links are closed, and the links are closed on both
    // paths, so neither the fetch nor the failure dialog starts with them open.
    const bool unchanged = session->checkUnchanged();
    session->closeLinks();

    if (unchanged)
        fetchFirmwareList();
    else
        showFirmwareListFailure (session->lastError());
}

// The list comes off the message thread so that a slow service never holds the window;
// the panel is busy meanwhile, "Close" stays usable and quitting cancels the request.
void MainComponent::fetchFirmwareList()
{
    // Both results are shared pointers so that the worker lambda and the completion lambda hold
    // the same objects beyond this call. An empty failure string means the catalogue was fetched.
    auto fetched = std::make_shared<FirmwareCatalogue> (platform.env.serviceBase);
    auto failure = std::make_shared<juce::String>();

    // The model type is copied into the worker lambda, so the worker thread never reads
    // deviceStatus() itself.
    const bool started = listFetch.start ([fetched, failure, model = deviceStatus().device.modelType] { *failure = fetched->fetchCatalogue (model); },
                                          [this, fetched, failure] { showFirmwareList (*failure, fetched->versionTexts()); });

    // Only a fetch that really started marks the panel busy; showFirmwareList clears it again on
    // both of its paths.
    if (started)
        updateControlStates (true);
}

void MainComponent::showFirmwareList (const juce::String& failure, const juce::StringArray& versionTexts)
{
    // The busy state is cleared first, so the controls come back whether the list failed or not.
    updateControlStates (false);

    if (failure.isNotEmpty())
    {
        showFirmwareListFailure (failure);
        return;
    }

    modelName = modelDisplayName (deviceStatus().device.modelType);
    // An empty list gives an empty target text; otherwise the first version text becomes the
    // target.
    targetFirmware.setFromText (versionTexts.isEmpty() ? juce::String() : versionTexts[0]);

    const auto offer = firmwareOfferFor (deviceStatus().device.reportedNumber, targetFirmware.number);

    // installWithoutAsking starts the update with no dialog; every other offer goes to a dialog.
    if (offer == FirmwareOffer::installWithoutAsking)
        startFirmwareUpdate();
    else
        offerFirmwareUpdate (offer);
}

void MainComponent::showFirmwareListFailure (const juce::String& reason)
{
    showDialog ({ juce::MessageBoxIconType::WarningIcon, "Failed to download firmware list",
                  "The list of available firmwares for your device could not be retrieved: " + reason,
                  { "Close" } },
                [] (int) {});
}

void MainComponent::showOldBootloaderDialog()
{
    DialogRequest request { juce::MessageBoxIconType::InfoIcon, "Upgrade bootloader first",
                            "Your Cadenzor has an old bootloader, please upgrade it first, then go back here to "
                            "update the firmware.",
                            { "Bootloader Upgrade Instructions", "Close" } };
    // Only the browser is captured, not the panel, so the handler stays valid even if the panel is
    // gone. Index 0 is the instructions button, and "Close" does nothing.
    showDialog (request, [&browser = platform.browser] (int index)
    {
        if (index == 0)
            browser.open (juce::URL (BuildSettings::bootloaderPageUrl));
    });
}

void MainComponent::offerFirmwareUpdate (FirmwareOffer offer)
{
    const auto current = deviceStatus().device.firmwareVersion;

    if (offer == FirmwareOffer::upToDate)
    {
        showDialog ({ juce::MessageBoxIconType::InfoIcon, "Up to date",
                      "Your " + modelName + " already has the latest firmware.\n\nCurrent firmware version: FW "
                          + current.text,
                      { "See Changelog", "Close" } },
                    [&browser = platform.browser] (int index)
                    {
                        if (index == 0)
                            browser.open (juce::URL (BuildSettings::changelogPageUrl));
                    });
        return;
    }

    DialogRequest request;
    request.icon = juce::MessageBoxIconType::InfoIcon;

    // Any offer other than upToDate and upgrade gets the downgrade wording.
    if (offer == FirmwareOffer::upgrade)
    {
        request.title = "New firmware available";
        request.message = "The current firmware of your " + modelName + " is FW " + current.text
                        + "\n\nNew firmware available: FW " + targetFirmware.text;
        request.buttons = { "Upgrade", "See Changelog", "Close" };
    }
    else
    {
        request.title = "Different firmware available";
        request.message = "The current firmware of your " + modelName + " is FW " + current.text
                        + ". The latest public firmware available is version " + targetFirmware.text
                        + ".\n\nDo you want to DOWNGRADE your device to FW " + targetFirmware.text + "?";
        request.buttons = { "Downgrade", "See Changelog", "Close" };
    }

    // The dialog is asynchronous, so the handler checks that the panel still exists. The indices
    // follow the button order: 0 starts the update, 1 opens the changelog, and 2 ("Close") does
    // nothing.
    showDialog (request, [safeThis = SafePointer<MainComponent> (this)] (int index)
    {
        if (safeThis == nullptr)
            return;

        if (index == 0)
            safeThis->startFirmwareUpdate();
        else if (index == 1)
            safeThis->platform.browser.open (juce::URL (BuildSettings::changelogPageUrl));
    });
}

void MainComponent::startFirmwareUpdate()
{
    // The job takes the target text set by showFirmwareList, so targetFirmware must be filled
    // before this is called.
    auto job = std::make_unique<FirmwareUpdateJob> (*session, platform.env, targetFirmware.text);

    // Firmware results pass false for isClickUpload, which selects the firmware wording. The panel
    // becomes busy only if the runner accepted the job.
    if (jobRunner->start (std::move (job), [this] (const JobOutcome& o) { showJobResult (o.success, o.message, false); }))
        updateControlStates (true);
}

void MainComponent::showJobResult (bool success, const juce::String& errorText, bool isClickUpload)
{
    DialogRequest result;
    result.icon = success ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon;
    result.buttons = { "Close" };

    if (isClickUpload)
    {
        result.title = success ? "Custom click upload successful" : "Custom click upload failed";
        result.message = success ? juce::String ("The custom click has been successfully uploaded to your device.")
                                 : "The upload of the custom click to your device failed, please try again or "
                                   "contact support.\n\nError: " + errorText;
    }
    else
    {
        result.title = success ? "Firmware update successful" : "Firmware update failed";
        // modelName and targetFirmware are those of the last firmware list.
        result.message = success ? "Your " + modelName + " has been successfully updated to FW " + targetFirmware.text + "."
                                 : "The update of your " + modelName + " to FW " + targetFirmware.text
                                   + " failed, please try again or contact support.\n\nError: " + errorText;
    }

    // Any button, including Escape, refreshes the panel once the panel still exists.
    showDialog (result, [safeThis = SafePointer<MainComponent> (this)] (int)
    {
        if (safeThis != nullptr)
            safeThis->refresh();
    });
}
