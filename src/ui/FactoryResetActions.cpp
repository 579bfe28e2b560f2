// The panel's "Factory reset device": the question, the factory settings written, the
// custom clicks erased by a job, and the result.
#include "ui/MainComponent.h"

#include "jobs/ClickJobs.h"
#include "settings/FactoryReset.h"

using namespace Korvane;

void MainComponent::confirmFactoryReset()
{
    // Detects again first, so the reset uses the device's current model type; the window stays
    // disabled while the dialog is open.
    updateDeviceStatus();
    setWindowEnabled (false);

    showDialog ({ juce::MessageBoxIconType::WarningIcon, "Factory Reset Confirmation",
                  "Are you sure you want to reset the device to factory settings? This action cannot be undone.",
                  { "Yes", "Cancel" } },
                [safeThis = SafePointer<MainComponent> (this)] (int index)
                {
                    // The panel may be deleted before the dialog closes.
                    if (safeThis != nullptr)
                        safeThis->performFactoryReset (index);
                });
}

void MainComponent::performFactoryReset (int buttonIndex)
{
    // Any button other than Yes (index 0) cancels and gives the window back.
    if (buttonIndex != 0)
    {
        setWindowEnabled (true);
        return;
    }

    const bool written = writeFactorySettings (*commandChannel, deviceStatus().device.modelType);
    // The command channel is closed whether or not the write succeeded.
    commandChannel->close();

    if (! written)
    {
        // When the write fails, no clicks are erased.
        showFactoryResetResult (false, commandChannel->getSettingsError());
        return;
    }

    // The controls show the factory values even before the click erasure finishes.
    resetControlsToFactory();

    // If the runner refuses the job, the settings are already written and only the clicks remain.
    if (! jobRunner->start (std::make_unique<ClickDeletionJob> (*session),
                            [this] (const JobOutcome& o) { showFactoryResetResult (o.success, o.message); }))
        showFactoryResetResult (false, "Another job is still running, please try again when it has ended");
}

void MainComponent::resetControlsToFactory()
{
    for (auto* box : { &clickSound8thBox, &clickSound16thBox, &clickVolume8thBox, &clickVolume16thBox })
        box->setSelectedId (1, juce::dontSendNotification);

    clickFileSelector.setCurrentFile ({}, false, juce::dontSendNotification);
    clickSlotBox.setSelectedId (1, juce::dontSendNotification);

    for (auto* toggle : { &fadeInToggle, &fadeOutToggle, &normalizeToggle, &resampleToggle })
        toggle->setToggleState (true, juce::dontSendNotification);

    // The stored preparation flags are made to match the toggles, which were set without
    // notification.
    fadeIn = fadeOut = normalize = resample = true;
    // Any preview still being prepared for the cleared file is dropped as well.
    previewTask.cancel();
    clickPreview.clear();
}

void MainComponent::showFactoryResetResult (bool success, const juce::String& errorText)
{
    DialogRequest result;
    result.icon = success ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon;
    result.title = success ? "Factory reset successful" : "Factory reset failed";
    result.message = success ? juce::String ("The device has been successfully reset to factory settings.")
                             : "The factory reset of the device failed, please try again or contact support.\n\nError: "
                                   + errorText;
    result.buttons = { "Close" };

    showDialog (result, [safeThis = SafePointer<MainComponent> (this)] (int)
    {
        // Closing the result detects the device again, and that re-enables the window.
        if (safeThis != nullptr)
            safeThis->refresh();
    });
}
