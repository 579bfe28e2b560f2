// The panel's device status line and the rules for which controls are enabled.
#include "ui/MainComponent.h"

using namespace Korvane;

void MainComponent::updateDeviceStatus()
{
    // The previous refresh's sighting is kept, so a device that is now missing is reported as
    // disconnected rather than as never connected.
    const bool deviceWasSeen = deviceSeenAtLastRefresh;
    deviceSeenAtLastRefresh = false;
    // Every status flag is cleared first and composeStatusText sets those that apply, so an early
    // return there leaves the device unconnected.
    deviceConnected = bootloaderMode = firmwareTooOld = firmwareInvalid = false;

    const auto info = jobRunner->detectDevice();
    deviceType = normaliseModelType (info.modelType);
    deviceFirmware.setFromNumber (info.firmwareVersion.number);
    deviceFirmwareNumber = info.reportedNumber;
    inBootloader = info.inBootloader;
    oldBootloader = info.oldBootloader;
    multipleDevices = info.multipleDevices;
    connectionError = info.connectionError;

    composeStatusText (info, deviceWasSeen);

    // Settings read earlier no longer match a device that is gone or unusable, so the settings
    // boxes stay disabled until they are loaded again.
    if (! isNormalState())
        settingsLoaded = false;
}

void MainComponent::composeStatusText (const DeviceInfo& info, bool deviceWasSeen)
{
    // An unknown model means no device answered; the text tells a connection error apart from an
    // absent device.
    if (deviceType == unknownModel)
    {
        if (info.connectionError)
            statusText = "Error while connecting to the device: " + jobRunner->getLastError()
                       + "\nPlease try again. If this persists, try restarting this application.";
        else
            statusText = deviceWasSeen ? "The device was disconnected." : "No device connected.";
        return;
    }

    // More than one device leaves deviceConnected false, so every control that needs a device
    // stays disabled.
    if (info.multipleDevices)
    {
        statusText = "Multiple Korvane devices are connected, please connect one device only and refresh.";
        return;
    }

    deviceSeenAtLastRefresh = deviceConnected = true;
    firmwareInvalid = ! deviceFirmware.isValid();
    bootloaderMode = info.inBootloader;

    // The oldest build of the minimum version is its alpha.
    FirmwareVersion minimum;
    // Comparing against the alpha keeps pre-release builds of the minimum version from being
    // reported as too old.
    minimum.setFromText (juce::String (minimumFirmwareText) + "-alpha");
    firmwareTooOld = compareVersions (deviceFirmware.number, minimum.number) < 0;

    statusText = modelDisplayName (deviceType) + " connected. "
               + (firmwareInvalid ? juce::String ("Invalid firmware - please update")
                                  : "Firmware version " + deviceFirmware.text);

    // Bootloader mode takes precedence in the text; too-old firmware is not mentioned then.
    if (bootloaderMode)
        statusText += "\n(connected in bootloader mode)";
    else if (firmwareTooOld)
        statusText += "\nThis software only works with version " + juce::String (minimumFirmwareText)
                    + " and newer, please update.";
}

bool MainComponent::isNormalState() const
{
    return deviceConnected && ! bootloaderMode && ! firmwareTooOld && ! firmwareInvalid;
}

void MainComponent::showMessage (juce::Label& targetLabel, const juce::String& text)
{
    // Showing one message clears the result labels that are not targeted. The status line keeps
    // its text unless it is the target itself.
    for (auto* label : { &statusLabel, &loadResultLabel, &saveResultLabel, &uploadResultLabel })
    {
        if (label == &targetLabel)
            label->setText (text, juce::dontSendNotification);
        else if (label != &statusLabel)
            label->setText ({}, juce::dontSendNotification);
    }

    // A long error (a refused device names its access rule) outgrows the fixed status
    // line; hovering it shows the whole text.
    if (&targetLabel == &statusLabel)
        statusLabel.setTooltip (text);
}

void MainComponent::updateControlStates (bool busy)
{
    // usable allows the click upload even in bootloader mode; normal also requires the device to
    // run its firmware, which settings and reset need.
    const bool usable = ! busy && deviceConnected && ! firmwareTooOld && ! firmwareInvalid;
    const bool normal = usable && ! bootloaderMode;

    closeButton.setEnabled (true);
    refreshButton.setEnabled (! busy);
    checkFirmwareButton.setEnabled (! busy && deviceConnected);

    for (auto* c : std::initializer_list<juce::Component*> { &loadSettingsButton, &factoryResetButton })
        c->setEnabled (normal);

    // The settings boxes and the save button also need settings read from the device since the
    // last detection.
    for (auto* c : std::initializer_list<juce::Component*> { &clickSound8thBox, &clickSound16thBox,
                                                             &clickVolume8thBox, &clickVolume16thBox,
                                                             &saveSettingsButton })
        c->setEnabled (normal && settingsLoaded);

    for (auto* c : std::initializer_list<juce::Component*> { &clickFileSelector, &clickSlotBox, &fadeInToggle,
                                                             &fadeOutToggle, &normalizeToggle, &resampleToggle,
                                                             &uploadClickButton })
        c->setEnabled (usable);
}

void MainComponent::refresh()
{
    updateDeviceStatus();
    showDetectedStatus();
}

void MainComponent::showDetectedStatus()
{
    showMessage (statusLabel, statusText);
    updateControlStates (false);

    // Re-enables the window that actions such as the factory reset confirmation disabled.
    setWindowEnabled (true);
}

// The whole window, or the panel itself while it is not in one.
void MainComponent::setWindowEnabled (bool enabled)
{
    if (auto* window = getTopLevelComponent())
        window->setEnabled (enabled);
}
