// The panel's device status line, and which controls the device's status enables.
#include "ui/MainComponent.h"

using namespace Korvane;

void MainComponent::updateDeviceStatus()
{
    // A change of the port lists this detection sees is not reported again afterwards.
    if (deviceWatcher != nullptr)
        deviceWatcher->takeMidiChanges();

    session->refreshPortLists();
    const auto info = session->detect();
    statusTracker.update (info, session->lastError());

    if (! deviceStatus().isNormal())
        settingsLoaded = false;
}

void MainComponent::showMessage (juce::Label& targetLabel, const juce::String& text)
{
    for (auto* label : { &statusLabel, &loadResultLabel, &saveResultLabel, &uploadResultLabel })
    {
        if (label == &targetLabel)
            label->setText (text, juce::dontSendNotification);
        else if (label != &statusLabel)
            label->setText ({}, juce::dontSendNotification);
    }

    // The click preview and the label share the strip beside the upload button.
    clickPreview.setVisible (uploadResultLabel.getText().isEmpty());

    // A long error (a refused device names its access rule) outgrows the fixed status
    // line; hovering it shows the whole text.
    if (&targetLabel == &statusLabel)
        statusLabel.setTooltip (text);
}

void MainComponent::updateControlStates (bool busy)
{
    const auto& status = deviceStatus();
    const bool usable = ! busy && status.isUsable();
    const bool normal = ! busy && status.isNormal();

    closeButton.setEnabled (true);
    refreshButton.setEnabled (! busy);
    checkFirmwareButton.setEnabled (! busy && status.connected);

    for (auto* c : std::initializer_list<juce::Component*> { &loadSettingsButton, &factoryResetButton })
        c->setEnabled (normal);

    for (auto* c : std::initializer_list<juce::Component*> { &clickSound8thBox, &clickSound16thBox,
                                                             &clickVolume8thBox, &clickVolume16thBox,
                                                             &saveSettingsButton })
        c->setEnabled (normal && settingsLoaded);

    for (auto* c : std::initializer_list<juce::Component*> { &clickFileSelector, &clickSlotBox, &fadeInToggle,
                                                             &fadeOutToggle, &normalizeToggle, &resampleToggle,
                                                             &uploadClickButton })
        c->setEnabled (usable);

    clickPreview.setPlayAllowed (! busy);
}

void MainComponent::refresh()
{
    usbChangedSinceDetection = false;
    updateDeviceStatus();
    showDetectedStatus();
    autoRefresh.detectionShown();
}

bool MainComponent::refreshAutomatically (bool retryAllowed)
{
    const bool deviceCameOrWent = std::exchange (usbChangedSinceDetection, false);
    updateDeviceStatus();
    const auto& status = deviceStatus();

    if (retryAllowed && status.device.accessDenied)
        return true;

    if (deviceCameOrWent)
        settingsLoaded = false; // they were read from a device that may not be this one

    const auto shown = statusLabel.getText();
    const bool stillGone = shown == juce::String (disconnectedText) && ! status.connected && ! status.device.connectionError;

    if (deviceCameOrWent || (shown != status.text && ! stillGone))
        showMessage (statusLabel, stillGone ? juce::String (disconnectedText) : status.text);

    updateControlStates (false);
    return false;
}

bool MainComponent::isIdle() const
{
    const auto* window = getTopLevelComponent();
    return ! jobRunner->isBusy() && ! listFetch.isBusy() && openDialogs == 0
        && (window == nullptr || window->isEnabled());
}

void MainComponent::showDialog (const DialogRequest& request, std::function<void (int)> onClose)
{
    ++openDialogs;
    platform.dialogs.show (request, [safeThis = SafePointer<MainComponent> (this), onClose] (int buttonIndex)
    {
        if (safeThis != nullptr)
            --safeThis->openDialogs;

        if (onClose != nullptr)
            onClose (buttonIndex);
    });
}

void MainComponent::showDetectedStatus()
{
    showMessage (statusLabel, deviceStatus().text);
    updateControlStates (false);

    setWindowEnabled (true);
}

// The whole window, or the panel itself while it is not in one.
void MainComponent::setWindowEnabled (bool enabled)
{
    if (auto* window = getTopLevelComponent())
        window->setEnabled (enabled);
}
