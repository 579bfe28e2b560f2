/*
 * Builds the tool's one panel and wires every control to its action. The constructor creates the
 * command channel, then the session that is lent it, then the job runner. Device watcher events
 * are ignored while a job runs; otherwise they mark the change and hand it to autoRefresh, which
 * decides through the busy, idle and refresh callbacks given to it. Layout uses fixed coordinates,
 * and paint draws separators that line up with the headings.
 */
#include "ui/MainComponent.h"

using namespace Korvane;

namespace
{
    const juce::Colour backgroundColour { 0xff555555 };
    const juce::Colour separatorColour { 0xffd3d3d3 };

    // Item ids start at 1, so the reduced item gets id 1 and volumes "1" to "9" get ids 2 to 10.
    juce::StringArray volumeItems (const juce::String& reducedItem)
    {
        juce::StringArray items { reducedItem };

        for (int v = 1; v <= 9; ++v)
            items.add (juce::String (v));

        return items;
    }
} // namespace

MainComponent::MainComponent (const Platform& platformToUse)
    : platform (platformToUse),
      autoRefresh ({ [this] { return jobRunner->isBusy(); }, [this] { return isIdle(); },
                     [this] (bool retryAllowed) { return refreshAutomatically (retryAllowed); } })
{
    commandChannel = std::make_unique<CommandChannel> (platform.env.usb);
    // The channel must exist before the session, which is handed a reference to it.
    session = std::make_unique<DeviceSession> (platform.env.usb, platform.env.midi, *commandChannel);

    // The runner reports only from its window's timer on the message thread, so never
    // while the panel is being destroyed.
    jobRunner = std::make_unique<ProgressWindowRunner> (platform.env.jobWaiter);

    // The controls exist before setSize triggers resized(), so the first layout places all of
    // them.
    addControls();
    setSize (panelWidth, panelHeight);

    specialSettingsHeading.setJustificationType (juce::Justification::centred);
    customClickHeading.setJustificationType (juce::Justification::centred);

    for (auto* label : { &loadResultLabel, &saveResultLabel, &uploadResultLabel })
        label->setFont (juce::Font (14.0f, juce::Font::italic));

    // During a job the job itself reads the port lists, and every event is ignored.
    deviceWatcher = std::make_unique<DeviceWatcher> (platform.env.usb, platform.env.midi, DeviceWatcher::Handlers {
        [this]
        {
            // This handler only records that a device came or went; the detection itself is left
            // to autoRefresh.
            if (jobRunner->isBusy())
                return;

            usbChangedSinceDetection = true;
            autoRefresh.busChanged();
        },
        [this]
        {
            if (jobRunner->isBusy())
                return;

            // This handler reloads the session's port lists before autoRefresh is told of the
            // change.
            session->refreshPortLists();
            autoRefresh.busChanged();
        } });

    // The first detection runs at construction, so the status is shown when the panel opens.
    refresh();
}

MainComponent::~MainComponent()
{
    // The panel registered itself as the selector's listener in addControls, and unregisters here.
    clickFileSelector.removeListener (this);
}

void MainComponent::addControls()
{
    addAndMakeVisible (statusLabel);
    addAndMakeVisible (refreshButton);
    refreshButton.onClick = [this] { refresh(); };
    addAndMakeVisible (checkFirmwareButton);
    checkFirmwareButton.onClick = [this] { checkForFirmwareUpdates(); };
    addAndMakeVisible (specialSettingsHeading);
    addAndMakeVisible (loadSettingsButton);
    loadSettingsButton.onClick = [this] { loadSettings(); };
    addAndMakeVisible (loadResultLabel);

    addSettingsBox (clickSound8thBox, clickSound8thLabel, { "Same as CL.2", "User Click U.3" },
                    "Metronome click sound for 8th notes, set to the same as CL.2 or custom click sound 3 (U.3)");
    addSettingsBox (clickSound16thBox, clickSound16thLabel, { "Same as CL.2", "User Click U.4" },
                    "Metronome click sound for 16th notes, set to the same as CL.2 or custom click sound 4 (U.4)");
    addSettingsBox (clickVolume8thBox, clickVolume8thLabel, volumeItems ("Vo.2 minus 12dB"),
                    "Metronome Volume for 8th note clicks, set to 1 to 9 (6dB steps) or the Vo.2 volume reduced by 12dB");
    addSettingsBox (clickVolume16thBox, clickVolume16thLabel, volumeItems ("Vo.2 minus 18dB"),
                    "Metronome Volume for 16th note clicks, set to 1 to 9 (6dB steps) or the Vo.2 volume reduced by 18dB");

    addAndMakeVisible (saveSettingsButton);
    // false means a configuration changed on the device is not overwritten without asking.
    saveSettingsButton.onClick = [this] { saveSettings (false); };
    addAndMakeVisible (saveResultLabel);
    addAndMakeVisible (factoryResetButton);
    factoryResetButton.onClick = [this] { confirmFactoryReset(); };
    addAndMakeVisible (customClickHeading);

    addAndMakeVisible (clickFileSelector);
    clickFileSelector.setTooltip ("Select an audio file for the custom click sound (U.1, U.2, U.3 or U.4). "
                                  "The file will be clipped to 130ms and played at 32kHz.");

    addAndMakeVisible (clickSlotBox);
    clickSlotBox.addItemList ({ "User Click U.1", "User Click U.2", "User Click U.3", "User Click U.4" }, 1);
    clickSlotBox.setSelectedId (1, juce::dontSendNotification);

    // Toggles start on, matching the true defaults of their flags. Each click copies the toggle's
    // state into its flag and prepares the preview again.
    addToggle (fadeInToggle, fadeIn, "Add a 1ms fade in to the audio (recommended)");
    addToggle (fadeOutToggle, fadeOut, "Add a 2ms fade out to the audio (recommended)");
    addToggle (normalizeToggle, normalize, "Normalize the audio to 0dBFS (recommended)");
    addToggle (resampleToggle, resample,
               "Resample the audio file to 32kHz (recommended unless the audio file is already at 32kHz)");

    addAndMakeVisible (uploadClickButton);
    uploadClickButton.onClick = [this] { uploadClick(); };
    addAndMakeVisible (uploadResultLabel);
    addAndMakeVisible (clickPreview);
    clickFileSelector.addListener (this);
    addAndMakeVisible (closeButton);
    closeButton.onClick = [this] { platform.requestQuit(); };

    // Component ids follow the member names, so the panel can be inspected by name.
    const std::pair<juce::Component*, const char*> ids[] = {
        { &statusLabel, "statusLabel" }, { &refreshButton, "refreshButton" },
        { &checkFirmwareButton, "checkFirmwareButton" }, { &loadSettingsButton, "loadSettingsButton" },
        { &loadResultLabel, "loadResultLabel" }, { &clickSound8thBox, "clickSound8thBox" },
        { &clickSound16thBox, "clickSound16thBox" }, { &clickVolume8thBox, "clickVolume8thBox" },
        { &clickVolume16thBox, "clickVolume16thBox" }, { &saveSettingsButton, "saveSettingsButton" },
        { &saveResultLabel, "saveResultLabel" }, { &clickFileSelector, "clickFileSelector" },
        { &clickSlotBox, "clickSlotBox" }, { &fadeInToggle, "fadeInToggle" }, { &fadeOutToggle, "fadeOutToggle" },
        { &normalizeToggle, "normalizeToggle" }, { &resampleToggle, "resampleToggle" },
        { &uploadClickButton, "uploadClickButton" }, { &uploadResultLabel, "uploadResultLabel" },
        { &clickPreview, "clickPreview" },
        { &closeButton, "closeButton" }, { &factoryResetButton, "factoryResetButton" },
        { &specialSettingsHeading, "specialSettingsHeading" }, { &customClickHeading, "customClickHeading" },
    };

    // Ids are the member names, for example "closeButton" for closeButton.
    for (auto [component, id] : ids)
        component->setComponentID (id);
}

void MainComponent::addSettingsBox (juce::ComboBox& box, juce::Label& label, const juce::StringArray& items,
                                    const juce::String& tooltip)
{
    addAndMakeVisible (box);
    addAndMakeVisible (label);
    // With a first id of 1 and id 1 selected, each box starts on its first item without sending a
    // change notification.
    box.addItemList (items, 1);
    box.setSelectedId (1, juce::dontSendNotification);
    label.attachToComponent (&box, false);
    label.setTooltip (tooltip);
    box.setTooltip (tooltip);
}

void MainComponent::addToggle (juce::ToggleButton& toggle, bool& flag, const juce::String& tooltip)
{
    addAndMakeVisible (toggle);
    toggle.setToggleState (true, juce::dontSendNotification);
    // The toggle and flag are members, so the references they capture live as long as the panel
    // that owns this lambda.
    toggle.onClick = [this, &toggle, &flag]
    {
        flag = toggle.getToggleState();
        updateClickPreview();
    };
    toggle.setTooltip (tooltip);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    g.setColour (separatorColour);

    // Each separator is a 700-pixel line at x 15. The one at y 101 sits on the top edge of the
    // special settings heading.
    for (int y : { 101, 358, 554 })
        g.fillRect (15, y, 700, 1);
}

void MainComponent::resized()
{
    statusLabel.setBounds (15, 20, 370, 51);
    refreshButton.setBounds (400, 28, 100, 34);
    checkFirmwareButton.setBounds (515, 28, 200, 34);
    specialSettingsHeading.setBounds (15, 101, 700, 34);
    loadSettingsButton.setBounds (15, 145, 200, 34);
    loadResultLabel.setBounds (230, 145, 485, 34);
    clickSound8thBox.setBounds (15, 206, 168, 34);
    clickSound16thBox.setBounds (197, 206, 161, 34);
    clickVolume8thBox.setBounds (372, 206, 161, 34);
    clickVolume16thBox.setBounds (547, 206, 168, 34);
    saveSettingsButton.setBounds (15, 260, 200, 34);
    saveResultLabel.setBounds (230, 260, 485, 34);
    customClickHeading.setBounds (15, 375, 700, 34);
    clickFileSelector.setBounds (15, 419, 700, 34);
    clickSlotBox.setBounds (15, 463, 200, 34);

    int toggleX = 245;
    // The toggles sit side by side, each 116 pixels wide, at x 245, 361, 477 and 593, so the last
    // one ends at 709.
    for (auto* toggle : { &fadeInToggle, &fadeOutToggle, &normalizeToggle, &resampleToggle })
    {
        toggle->setBounds (toggleX, 463, 116, 34);
        toggleX += 116;
    }

    uploadClickButton.setBounds (15, 507, 200, 34);
    uploadResultLabel.setBounds (230, 507, 485, 34);
    // The preview takes the same bounds as uploadResultLabel and shares that strip with it.
    clickPreview.setBounds (230, 507, 485, 34);
    closeButton.setBounds (400, 599, 100, 34);
    factoryResetButton.setBounds (515, 599, 200, 34);
}
