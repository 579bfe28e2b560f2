/*
 * Tests the device panel through PanelRig. Each status case attaches its simulated devices to a
 * fresh rig before start(). It then checks the status label text and exactly which controls in
 * everyControl are enabled, and that one Close click yields one quit request. The other tests
 * cover a vanished device being reported once, refresh clearing the result labels, control layout,
 * items and tooltips, and pixels of the panel's own painting.
 */
#include "PanelRig.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
// Every control whose enabled state is checked: any id here that a case does not list in its
// enabled set must be disabled.
const juce::StringArray everyControl { "refreshButton", "checkFirmwareButton", "loadSettingsButton",
                                       "factoryResetButton", "clickSound8thBox", "clickSound16thBox",
                                       "clickVolume8thBox", "clickVolume16thBox", "saveSettingsButton",
                                       "clickFileSelector", "clickSlotBox", "fadeInToggle", "fadeOutToggle",
                                       "normalizeToggle", "resampleToggle", "uploadClickButton", "closeButton" };

// The click upload controls, which are enabled together both in normal mode with new enough
// firmware and in bootloader mode.
const juce::StringArray clickBand { "clickFileSelector", "clickSlotBox", "fadeInToggle", "fadeOutToggle",
                                    "normalizeToggle", "resampleToggle", "uploadClickButton" };

// Takes the left list by value and appends to that copy, so chains such as withFirmwareCheck +
// {two ids} + clickBand build a 3 + 2 + 7 = 12 id list without touching the constants.
juce::StringArray operator+ (juce::StringArray a, const juce::StringArray& b)
{
    a.addArray (b);
    return a;
}

struct StatusCase
{
    const char* name;
    // Runs before start(), so the devices are already present when the panel first detects.
    std::function<void (PanelRig&)> attach;
    const char* status;
    // The exact set of enabled controls; everything else in everyControl is expected disabled.
    juce::StringArray enabled;
};
} // namespace

TEST (Panel, StatusTextAndEnabledControlsFollowTheDevice)
{
    const juce::StringArray onlyRefresh { "refreshButton", "closeButton" };
    const juce::StringArray withFirmwareCheck { "refreshButton", "checkFirmwareButton", "closeButton" };

    const StatusCase cases[] = {
        { "no device", [] (PanelRig&) {}, "No device connected.", onlyRefresh },
        { "normal 5.2", [] (PanelRig& r) { r.attachNormal (1, 0x0282); }, "Cadenzor connected. Firmware version 5.2",
          withFirmwareCheck + juce::StringArray { "loadSettingsButton", "factoryResetButton" } + clickBand },
        { "5.0 alpha is not too old", [] (PanelRig& r) { r.attachNormal (16, 0x8280); },
          "Pendel II connected. Firmware version 5.0-alpha",
          withFirmwareCheck + juce::StringArray { "loadSettingsButton", "factoryResetButton" } + clickBand },
        { "two devices", [] (PanelRig& r) { r.attachNormal(); r.attachNormal(); },
          "Multiple Korvane devices are connected, please connect one device only and refresh.", onlyRefresh },
        { "bootloader", [] (PanelRig& r) { r.attachBootloader (16, 0x0285); },
          "Pendel II connected. Firmware version 5.5\n(connected in bootloader mode)", withFirmwareCheck + clickBand },
        { "too old", [] (PanelRig& r) { r.attachNormal (1, 0x0209); },
          "Cadenzor connected. Firmware version 4.9\nThis software only works with version 5.0 and newer, please update.",
          withFirmwareCheck },
        { "invalid firmware", [] (PanelRig& r) { r.attachNormal (16, 0xFFFF); },
          "Pendel II connected. Invalid firmware - please update", withFirmwareCheck },
        { "silent midi", [] (PanelRig& r)
          {
              r.attachNormal()->update ([] (Sim::DeviceState& s)
              {
                  // A descriptor fault together with a silent MIDI side makes the connection fail
                  // with the USB-MIDI error, and only refresh and close stay enabled.
                  s.descriptorFault = Sim::DescriptorFault::wrongClass;
                  s.midiSilent = true;
              });
          },
          "Error while connecting to the device: Failed to communicate with the device via USB-MIDI\n"
          "Please try again. If this persists, try restarting this application.",
          onlyRefresh },
    };

    for (const auto& c : cases)
    {
        // A new rig per case, so no device or panel state carries over between cases.
        PanelRig rig;
        c.attach (rig);
        rig.start();

        EXPECT_EQ (rig.text ("statusLabel"), c.status) << c.name;

        // Checks both directions: listed ids must be enabled and unlisted ones disabled.
        for (const auto& id : everyControl)
            EXPECT_EQ (rig.find (id).isEnabled(), c.enabled.contains (id)) << c.name << ": " << id;

        // "Close" asks the application it was handed to quit, whatever the device.
        rig.click ("closeButton");
        EXPECT_EQ (rig.quitRequests, 1) << c.name;
    }
}

TEST (Panel, ADisappearedDeviceIsReportedOnce)
{
    PanelRig rig;
    auto device = rig.attachNormal();
    rig.start();
    ASSERT_EQ (rig.text ("statusLabel"), "Cadenzor connected. Firmware version 5.2");

    // After unplugging, the first refresh reports the disconnection and the second falls back to
    // the plain no-device text, so the message appears only once.
    device->unplug();
    rig.click ("refreshButton");
    EXPECT_EQ (rig.text ("statusLabel"), "The device was disconnected.");
    rig.click ("refreshButton");
    EXPECT_EQ (rig.text ("statusLabel"), "No device connected.");
}

TEST (Panel, RefreshEmptiesTheResultLabels)
{
    PanelRig rig;
    rig.attachNormal();
    rig.start();

    // Prefills the labels without notifications, so only the refresh can empty them.
    for (auto id : { "loadResultLabel", "saveResultLabel", "uploadResultLabel" })
        dynamic_cast<juce::Label&> (rig.find (id)).setText ("old result", juce::dontSendNotification);

    rig.click ("refreshButton");

    for (auto id : { "loadResultLabel", "saveResultLabel", "uploadResultLabel" })
        EXPECT_EQ (rig.text (id), "") << id;
}

TEST (Panel, ControlsCarryTheirTextsItemsAndBounds)
{
    PanelRig rig;
    // No device is attached, so the layout checked here does not depend on detection.
    rig.start();
    auto& panel = *rig.panel;

    EXPECT_EQ (panel.getWidth(), 730);
    EXPECT_EQ (panel.getHeight(), 660);
    EXPECT_EQ (rig.find ("checkFirmwareButton").getBounds(), juce::Rectangle<int> (515, 28, 200, 34));
    EXPECT_EQ (rig.find ("clickVolume16thBox").getBounds(), juce::Rectangle<int> (547, 206, 168, 34));
    EXPECT_EQ (rig.find ("resampleToggle").getBounds(), juce::Rectangle<int> (593, 463, 116, 34));

    auto& volume = dynamic_cast<juce::ComboBox&> (rig.find ("clickVolume8thBox"));
    // Ten items: index 0 is the Vo.2 option and index 9 reads "9", matching the tooltip's 1 to 9
    // range; the initial selection has id 1.
    EXPECT_EQ (volume.getNumItems(), 10);
    EXPECT_EQ (volume.getItemText (0), "Vo.2 minus 12dB");
    EXPECT_EQ (volume.getItemText (9), "9");
    EXPECT_EQ (volume.getSelectedId(), 1);
    EXPECT_EQ (volume.getTooltip(),
               "Metronome Volume for 8th note clicks, set to 1 to 9 (6dB steps) or the Vo.2 volume reduced by 12dB");

    auto& slot = dynamic_cast<juce::ComboBox&> (rig.find ("clickSlotBox"));
    // Slot names count from one, so index 3 is U.4.
    EXPECT_EQ (slot.getItemText (3), "User Click U.4");

    // All four processing toggles start switched on.
    for (auto id : { "fadeInToggle", "fadeOutToggle", "normalizeToggle", "resampleToggle" })
        EXPECT_TRUE (dynamic_cast<juce::ToggleButton&> (rig.find (id)).getToggleState()) << id;

    // The settings labels sit directly above their boxes.
    const auto* label = rig.labelWithText ("8th note click volume (Vo.3)");
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getAttachedComponent(), &volume);
    EXPECT_EQ (label->getX(), volume.getX());
    EXPECT_EQ (label->getBottom(), volume.getY());
}

TEST (Panel, PaintsItsBackgroundAndSeparators)
{
    PanelRig rig;
    rig.start();
    // With child components excluded, the snapshot holds only the panel's own painting, background
    // and separators, not the controls.
    const auto image = rig.panel->createComponentSnapshot (rig.panel->getLocalBounds(), false);

    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff555555));
    // These two points lie on separators; the points at 5,5 and 716,101 show background.
    EXPECT_EQ (image.getPixelAt (100, 358), juce::Colour (0xffd3d3d3));
    EXPECT_EQ (image.getPixelAt (714, 554), juce::Colour (0xffd3d3d3));
    EXPECT_EQ (image.getPixelAt (716, 101), juce::Colour (0xff555555));
}
