// The panel's "Upload click to device", and the preview of the click it would send.
#include "ui/MainComponent.h"

#include "jobs/ClickJobs.h"

using namespace Korvane;

namespace
{
    juce::String processingError (const juce::String& error)
    {
        return "Error while processing file: " + error;
    }
} // namespace

bool MainComponent::chosenClickFile (juce::File& file)
{
    if (clickFileSelector.getCurrentFileText().isEmpty())
    {
        showMessage (uploadResultLabel, "Please select an audio file");
        return false;
    }

    file = clickFileSelector.getCurrentFile();

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        showMessage (uploadResultLabel, "File " + file.getFullPathName() + " does not exist");
        return false;
    }

    return true;
}

void MainComponent::uploadClick()
{
    juce::File file;

    if (! chosenClickFile (file))
        return;

    if (! clickData.prepareClick (file.getFullPathName(), fadeIn, fadeOut, normalize, resample))
    {
        showMessage (uploadResultLabel, processingError (clickData.error));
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

void MainComponent::updateClickPreview()
{
    juce::File file;

    // An emptied file box is no mistake: the preview just goes.
    if (clickFileSelector.getCurrentFileText().isEmpty() || ! chosenClickFile (file))
    {
        previewTask.cancel();
        clickPreview.clear();
        return;
    }

    previewTask.request ({ file.getFullPathName(), fadeIn, fadeOut, normalize, resample });
}

void MainComponent::showClickPreview (bool prepared, const ClickImage& image, const juce::String& error)
{
    if (! prepared)
    {
        clickPreview.clear();
        showMessage (uploadResultLabel, processingError (error));
        return;
    }

    // The new click replaces whatever the label said about an earlier one.
    uploadResultLabel.setText ({}, juce::dontSendNotification);
    clickPreview.show (image);
    clickPreview.setVisible (true);
}
