#include "firmware/FirmwareUpgrader.h"

namespace Korvane
{
namespace
{
    const juce::String progressTitle { "Firmware update in progress" };
}

FirmwareUpgrader::FirmwareUpgrader (UsbBackend& usb, MidiBackend& midiBackend, const juce::URL& serviceBaseAddress,
                                    Callbacks jobCallbacks, UsbLink* panelLink)
    : juce::ThreadWithProgressWindow (progressTitle, true, false, stopTimeoutMs),
      bootloaderLink (usb),
      catalogue (serviceBaseAddress),
      midi (midiBackend),
      serviceBase (serviceBaseAddress),
      callbacks (std::move (jobCallbacks))
{
    if (panelLink == nullptr)
        ownUsbLink = std::make_unique<UsbLink> (usb);

    usbLink = panelLink != nullptr ? panelLink : ownUsbLink.get();
    styleProgressWindow();
}

FirmwareUpgrader::~FirmwareUpgrader()
{
    // The job uses the members below: stop it before any of them goes.
    stopThread (stopTimeoutMs);
}

void FirmwareUpgrader::styleProgressWindow()
{
    auto* window = getAlertWindow();
    window->setName (progressTitle);
    window->setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff555555));
    window->setColour (juce::AlertWindow::textColourId, juce::Colours::white);

    for (auto* child : window->getChildren())
    {
        if (auto* bar = dynamic_cast<juce::ProgressBar*> (child))
        {
            bar->setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff90a0b0));
            bar->setColour (juce::ProgressBar::foregroundColourId, juce::Colours::white);
            break;
        }
    }
}

FirmwareVersion FirmwareUpgrader::getFirmwareVersion() const
{
    FirmwareVersion version;
    version.setFromNumber (firmwareVersion);
    return version;
}

juce::String FirmwareUpgrader::errorTextFor (LinkResult result) const
{
    return Korvane::errorTextFor (result, bootloaderLink);
}

void FirmwareUpgrader::run()
{
    // The jobs (firmware update, click upload, click deletion) are not part of this
    // build yet; a launched runner reports that nothing was done.
    succeeded = false;
    lastError = "This function is not available yet";
    closeLinks();
}

void FirmwareUpgrader::threadComplete (bool)
{
    const auto resultMessage = succeeded ? juce::String() : lastError;
    const auto& callback = jobKind == JobKind::ClickDeletion ? callbacks.clickDeletionDone
                         : jobKind == JobKind::ClickUpload   ? callbacks.clickUploadDone
                                                             : callbacks.firmwareDone;

    if (callback)
        callback (succeeded, resultMessage);

    getAlertWindow()->setName (progressTitle);
}
} // namespace Korvane
