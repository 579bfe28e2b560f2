// The panel's device status line, and which controls the device's status enables.
#include "ui/MainComponent.h"

using namespace Korvane;

void MainComponent::updateDeviceStatus()
{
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
    updateDeviceStatus();
    showDetectedStatus();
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
