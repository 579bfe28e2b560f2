// The panel's "Load settings from device" and "Save settings to device".
#include "ui/MainComponent.h"

#include "ui/BoxSelections.h"

using namespace Korvane;

namespace
{
    constexpr juce::uint8 closingCommand = 0x30; // ends a settings write on the device
}

bool MainComponent::deviceReadyForSettings (juce::Label& resultLabel, const juce::String& refusal)
{
    updateDeviceStatus();

    if (deviceStatus().isNormal())
        return true;

    showMessage (statusLabel, deviceStatus().text);
    showMessage (resultLabel, refusal);
    updateControlStates (false);
    return false;
}

void MainComponent::loadSettings()
{
    if (! deviceReadyForSettings (loadResultLabel, "Error while loading the settings:\ndevice disconnected or changed"))
        return;

    settingsLoaded = false;

    if (commandChannel->readSettings())
    {
        showMessage (loadResultLabel, "Settings loaded successfully.");
        showLoadedSettings();
        settingsLoaded = true;
    }
    else
    {
        showMessage (loadResultLabel, "Error while loading settings:\n" + commandChannel->getSettingsError());
    }

    commandChannel->close();
    updateControlStates (false);
}

void MainComponent::showLoadedSettings()
{
    // Item ids are the stored value plus one; a volume of 10..15 has no item and
    // leaves its box without a selection.
    clickSound8thBox.setSelectedId (commandChannel->clickSound8th() ? 2 : 1, juce::dontSendNotification);
    clickSound16thBox.setSelectedId (commandChannel->clickSound16th() ? 2 : 1, juce::dontSendNotification);
    clickVolume8thBox.setSelectedId (commandChannel->clickVolume8th() + 1, juce::dontSendNotification);
    clickVolume16thBox.setSelectedId (commandChannel->clickVolume16th() + 1, juce::dontSendNotification);
}

void MainComponent::saveSettings (bool force)
{
    if (! deviceReadyForSettings (saveResultLabel, "Error while saving the settings:\ndevice disconnected or changed"))
        return;

    // Start from what the device holds now; both results are judged by the write.
    commandChannel->readSettings();
    commandChannel->reconnect();
    applyBoxSelections (*commandChannel, clickSound8thBox.getSelectedId(), clickSound16thBox.getSelectedId(),
                        clickVolume8thBox.getSelectedId(), clickVolume16thBox.getSelectedId());

    const auto result = commandChannel->writeSettings (force, false);
    commandChannel->close();

    switch (result)
    {
        case writeDone:
            showMessage (saveResultLabel, "Settings saved to device successfully.");
            sendClosingCommand();
            break;
        case writeNothingToSave:
            showMessage (saveResultLabel, "Nothing to save, settings on the device already matching.");
            break;
        case writeChangedOnDevice:
            updateControlStates (true);
            askToOverwrite();
            break;
        case writeFailed:
        default:
            showMessage (saveResultLabel, "Error while saving settings:\n" + commandChannel->getSettingsError());
            settingsLoaded = false;
            updateControlStates (false);
            break;
    }
}

// The command reopens the link; it is closed again so that the device is not held
// claimed while the tool is idle.
void MainComponent::sendClosingCommand()
{
    commandChannel->sendCommand (closingCommand);
    commandChannel->close();
}

void MainComponent::askToOverwrite()
{
    DialogRequest question;
    question.icon = juce::MessageBoxIconType::InfoIcon;
    question.title = "Overwrite current settings?";
    question.message = "Your device settings have changed, are you sure you want to overwrite your "
                       "configuration with the one from this software?";
    question.buttons = { "Yes, overwrite", "No, cancel" };

    showDialog (question, [safeThis = SafePointer<MainComponent> (this)] (int buttonIndex)
    {
        if (safeThis == nullptr)
            return;

        if (buttonIndex == 0)
            safeThis->saveSettings (true);

        safeThis->sendClosingCommand();
        safeThis->updateControlStates (false);
    });
}
