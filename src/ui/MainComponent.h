#pragma once

#include "clicks/ClickData.h"
#include "device/DeviceSession.h"
#include "device/DeviceStatus.h"
#include "device/DeviceWatcher.h"
#include "firmware/FirmwareOffer.h"
#include "ui/AutoRefresh.h"
#include "ui/BackgroundTask.h"
#include "ui/ClickPreview.h"
#include "ui/ClickPreviewTask.h"
#include "settings/CommandChannel.h"
#include "ui/Platform.h"
#include "ui/ProgressWindowRunner.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The tool's one panel: device status, special settings, custom click upload and the
    bottom row. It owns the objects through which everything reaches the device: the
    normal-mode command channel, the device session and the job runner. */
class MainComponent : public juce::Component, private juce::FilenameComponentListener
{
public:
    explicit MainComponent (const Korvane::Platform& platform);
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Detects the device, shows its status and applies the enablement rules. */
    void refresh();
    /** The detection after the device bus changed: as refresh(), except that a device
        that went away keeps reading as disconnected, the result labels stay while the
        status is the same, and loaded settings are dropped when a device came or went.
        With `retryAllowed`, access denied is held back (returns true) to try again. */
    bool refreshAutomatically (bool retryAllowed);
    /** Shows the status of the last detection and applies the enablement rules. */
    void showDetectedStatus();
    /** Detects the device and composes the status text without showing it. */
    void updateDeviceStatus();
    /** Shows a text in one message label and empties the other result labels. */
    void showMessage (juce::Label& targetLabel, const juce::String& text);
    void updateControlStates (bool busy);

    /** "Load settings from device": reads the device's configuration into the boxes. */
    void loadSettings();
    /** "Save settings to device"; with force, a configuration changed on the device is
        overwritten without asking. */
    void saveSettings (bool force);

    /** "Check for FW Updates": compares the device's firmware with the newest public one
        and offers the update (or starts it at once for a device without firmware). */
    void checkForFirmwareUpdates();
    /** The result dialog of a firmware update or a click upload; "Close" refreshes. */
    void showJobResult (bool success, const juce::String& errorText, bool isClickUpload);

    /** "Upload click to device": prepares the chosen file and uploads it into the slot. */
    void uploadClick();
    /** Prepares the chosen file's click again, off the message thread, for the preview
        beside the upload button; called when the file or an option changes. */
    void updateClickPreview();
    /** "Factory reset device": asks, then writes the factory settings and erases the
        presets and the custom clicks; the window stays disabled until the result. */
    void confirmFactoryReset();
    void performFactoryReset (int buttonIndex);
    void showFactoryResetResult (bool success, const juce::String& errorText);

    static constexpr int panelWidth = 730;
    static constexpr int panelHeight = 660;

private:
    void addControls();
    void addSettingsBox (juce::ComboBox& box, juce::Label& label, const juce::StringArray& items,
                         const juce::String& tooltip);
    void addToggle (juce::ToggleButton& toggle, bool& flag, const juce::String& tooltip);
    const Korvane::DeviceStatus& deviceStatus() const { return statusTracker.current(); }
    /** Detects the device; unless it is in its normal state, shows the new status and
        the refusal and returns false. */
    bool deviceReadyForSettings (juce::Label& resultLabel, const juce::String& refusal);
    void showLoadedSettings();
    void askToOverwrite();
    void sendClosingCommand();
    void fetchFirmwareList();
    void showFirmwareList (const juce::String& failure, const juce::StringArray& versionTexts);
    void showFirmwareListFailure (const juce::String& reason);
    void offerFirmwareUpdate (Korvane::FirmwareOffer offer);
    void startFirmwareUpdate();
    void showOldBootloaderDialog();
    void setWindowEnabled (bool enabled);
    /** Every dialog of the panel goes through here, so that the panel knows one is open. */
    void showDialog (const Korvane::DialogRequest& request, std::function<void (int)> onClose);
    /** No job, no service exchange, no dialog, and the window enabled. */
    bool isIdle() const;
    void resetControlsToFactory();
    /** The chosen audio file, or false with the reason shown beside the upload button. */
    bool chosenClickFile (juce::File& file);
    void showClickPreview (bool prepared, const Korvane::ClickImage& image, const juce::String& error);
    void filenameComponentChanged (juce::FilenameComponent*) override { updateClickPreview(); }

    const Korvane::Platform& platform;

    std::unique_ptr<Korvane::CommandChannel> commandChannel;
    std::unique_ptr<Korvane::DeviceSession> session;   // lent the command channel
    std::unique_ptr<Korvane::ProgressWindowRunner> jobRunner;
    Korvane::ClickData clickData; // the click prepared from the chosen file
    Korvane::FirmwareVersion targetFirmware;
    juce::String modelName;

    juce::Label statusLabel;
    juce::TextButton refreshButton { "Refresh" };
    juce::TextButton checkFirmwareButton { "Check for FW Updates" };
    juce::Label specialSettingsHeading { {}, "SPECIAL SETTINGS" };
    juce::TextButton loadSettingsButton { "Load settings from device" };
    juce::Label loadResultLabel;
    juce::Label clickSound8thLabel { {}, "8th note click sound (CL.3)" };
    juce::ComboBox clickSound8thBox;
    juce::Label clickSound16thLabel { {}, "16th note click sound (CL.4)" };
    juce::ComboBox clickSound16thBox;
    juce::Label clickVolume8thLabel { {}, "8th note click volume (Vo.3)" };
    juce::ComboBox clickVolume8thBox;
    juce::Label clickVolume16thLabel { {}, "16th note click volume (Vo.4)" };
    juce::ComboBox clickVolume16thBox;
    juce::TextButton saveSettingsButton { "Save settings to device" };
    juce::Label saveResultLabel;
    juce::Label customClickHeading { {}, "CUSTOM CLICK SOUND UPLOAD" };
    juce::FilenameComponent clickFileSelector { "customClickFileSelector", {}, true, false, false,
                                                "*.wav;*.mp3;*.aiff;*.aif;*.flac;*.ogg,*.m4a", {},
                                                "Select an audio click file (will be clipped to 130ms)" };
    juce::ComboBox clickSlotBox;
    juce::ToggleButton fadeInToggle { "Fade In" };
    juce::ToggleButton fadeOutToggle { "Fade Out" };
    juce::ToggleButton normalizeToggle { "Normalize" };
    juce::ToggleButton resampleToggle { "Resample" };
    bool fadeIn = true;
    bool fadeOut = true;
    bool normalize = true;
    bool resample = true;
    juce::TextButton uploadClickButton { "Upload click to device" };
    juce::Label uploadResultLabel;
    Korvane::ClickPreview clickPreview { platform.audio }; // shares the strip with uploadResultLabel
    juce::TextButton closeButton { "Close" };
    juce::TextButton factoryResetButton { "Factory reset device" };
    juce::TooltipWindow tooltipWindow { nullptr, 700 };

    Korvane::DeviceStatusTracker statusTracker;
    bool settingsLoaded = false;
    bool usbChangedSinceDetection = false; // a device of ours came or went
    int openDialogs = 0;

    Korvane::AutoRefresh autoRefresh;
    std::unique_ptr<Korvane::DeviceWatcher> deviceWatcher; // after what its handlers use

    Korvane::ClickPreviewTask previewTask { [this] (bool prepared, const Korvane::ClickImage& image, const juce::String& error)
                                            { showClickPreview (prepared, image, error); } };
    Korvane::BackgroundTask listFetch { "Firmware list" }; // last: gone before anything its end uses

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
