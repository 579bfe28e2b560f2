// The panel's "Upload click to device" and "Factory reset device".
#include "ui/MainComponent.h"

#include "jobs/ClickJobs.h"

using namespace Korvane;

void MainComponent::uploadClick()
{
    if (clickFileSelector.getCurrentFileText().isEmpty())
    {
        showMessage (uploadResultLabel, "Please select an audio file");
        return;
    }

    const auto file = clickFileSelector.getCurrentFile();

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        showMessage (uploadResultLabel, "File " + file.getFullPathName() + " does not exist");
        return;
    }

    if (! clickData.prepareClick (file.getFullPathName(), fadeIn, fadeOut, normalize, resample))
    {
        showMessage (uploadResultLabel, "Error while processing file: " + clickData.error);
        return;
    }

    updateDeviceStatus();

    if (! deviceStatus().isUsable())
    {
        showMessage (statusLabel, deviceStatus().text);
        showMessage (uploadResultLabel, "Error while uploading: device disconnected or changed");
        return;
    }

    // The upload goes through the bootloader, which the tool cannot reach on a device
    // with an old one: it would be stranded there.
    if (deviceStatus().device.oldBootloader)
    {
        showOldBootloaderDialog();
        return;
    }

    showMessage (uploadResultLabel, {});

    auto job = std::make_unique<ClickUploadJob> (*session, clickSlotBox.getSelectedId(), clickData.samples);

    if (jobRunner->start (std::move (job), [this] (const JobOutcome& o) { showJobResult (o.success, o.message, true); }))
        updateControlStates (true);
}

void MainComponent::confirmFactoryReset()
{
    updateDeviceStatus();
    setWindowEnabled (false);

    platform.dialogs.show ({ juce::MessageBoxIconType::WarningIcon, "Factory Reset Confirmation",
                             "Are you sure you want to reset the device to factory settings? This action cannot be undone.",
                             { "Yes", "Cancel" } },
                           [safeThis = SafePointer<MainComponent> (this)] (int index)
                           {
                               if (safeThis != nullptr)
                                   safeThis->performFactoryReset (index);
                           });
}

void MainComponent::performFactoryReset (int buttonIndex)
{
    if (buttonIndex != 0)
    {
        setWindowEnabled (true);
        return;
    }

    const bool written = writeFactorySettings();
    commandChannel->close();

    if (! written)
    {
        showFactoryResetResult (false, commandChannel->getSettingsError());
        return;
    }

    resetControlsToFactory();

    if (! jobRunner->start (std::make_unique<ClickDeletionJob> (*session),
                            [this] (const JobOutcome& o) { showFactoryResetResult (o.success, o.message); }))
        showFactoryResetResult (false, "Another job is still running, please try again when it has ended");
}

bool MainComponent::writeFactorySettings()
{
    commandChannel->reconnect();

    // The factory values keep a few of the device's own bytes, so they are read first:
    // a copy never read would put zeros there.
    if (! commandChannel->readSettings())
        return false;

    commandChannel->applyFactoryConfiguration (deviceStatus().device.modelType);

    // A write the device's layout refuses erases nothing either.
    return commandChannel->writeSettings (true, true) != writeFailed && commandChannel->erasePresets();
}

void MainComponent::resetControlsToFactory()
{
    for (auto* box : { &clickSound8thBox, &clickSound16thBox, &clickVolume8thBox, &clickVolume16thBox })
        box->setSelectedId (1, juce::dontSendNotification);

    clickFileSelector.setCurrentFile ({}, false, juce::dontSendNotification);
    clickSlotBox.setSelectedId (1, juce::dontSendNotification);

    for (auto* toggle : { &fadeInToggle, &fadeOutToggle, &normalizeToggle, &resampleToggle })
        toggle->setToggleState (true, juce::dontSendNotification);

    fadeIn = fadeOut = normalize = resample = true;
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

    platform.dialogs.show (result, [safeThis = SafePointer<MainComponent> (this)] (int)
    {
        if (safeThis != nullptr)
            safeThis->refresh();
    });
}
