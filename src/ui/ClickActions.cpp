// The panel's "Upload click to device".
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
