/*
 * Runs the panel's settings load and save against one simulated device and checks its EEPROM,
 * request log and labels afterwards. The fixture attaches the device before SetUp starts the
 * panel; configByte and setConfigByte reach its two EEPROM pages directly, and pageWrites and
 * closingCommands count what a save sent. Boxes are set without notifications before a save click,
 * so each save is judged only by what it writes and which controls it leaves usable.
 */
#include "PanelRig.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
// Member order builds rig before device, and SetUp starts the panel only after the device is
// attached.
struct PanelSettings : ::testing::Test
{
    PanelRig rig;
    std::shared_ptr<Sim::VirtualMetronome> device = rig.attachNormal();

    void SetUp() override { rig.start(); }

    juce::ComboBox& box (const char* id) { return dynamic_cast<juce::ComboBox&> (rig.find (id)); }

    // dontSendNotification changes the selection without calling the box's listeners or onChange.
    void choose (const char* id, int itemId) { box (id).setSelectedId (itemId, juce::dontSendNotification); }

    // Counts the 24-byte requests starting with 0x50 in the device's request log; an unchanged
    // save expects none.
    int pageWrites() const
    {
        int writes = 0;

        for (const auto& request : device->snapshot().requests)
            writes += (request.size() == 24 && request[0] == 0x50) ? 1 : 0;

        return writes;
    }

    // Indices below 16 read page 0 and the rest page 1, so index 17 reads eeprom[1][1].
    juce::uint8 configByte (int index) const
    {
        const auto eeprom = device->snapshot().eeprom;
        return index < 16 ? eeprom[0][(size_t) index] : eeprom[1][(size_t) index - 16];
    }

    void setConfigByte (int index, juce::uint8 value)
    {
        // Same split as configByte, applied inside the device's update so the simulator state
        // itself changes.
        device->update ([=] (Sim::DeviceState& s) { (index < 16 ? s.eeprom[0][(size_t) index] : s.eeprom[1][(size_t) index - 16]) = value; });
    }

    int closingCommands() const { return device->snapshot().closingCommandCount; }
};
} // namespace

TEST_F (PanelSettings, LoadShowsTheDeviceValuesAndEnablesEditing)
{
    setConfigByte (1, 0x42); // CL.3 user click, CL.4 same as CL.2
    setConfigByte (2, 0x94); // Vo.3 9
    setConfigByte (3, 0x04); // Vo.4 Vo.2 minus 18dB
    rig.click ("loadSettingsButton");

    EXPECT_EQ (rig.text ("loadResultLabel"), "Settings loaded successfully.");
    EXPECT_EQ (box ("clickSound8thBox").getText(), "User Click U.3");
    EXPECT_EQ (box ("clickSound16thBox").getText(), "Same as CL.2");
    EXPECT_EQ (box ("clickVolume8thBox").getText(), "9");
    EXPECT_EQ (box ("clickVolume16thBox").getText(), "Vo.2 minus 18dB");

    for (auto id : { "clickSound8thBox", "clickSound16thBox", "clickVolume8thBox", "clickVolume16thBox", "saveSettingsButton" })
        EXPECT_TRUE (rig.find (id).isEnabled()) << id;

    EXPECT_EQ (rig.usb.openHandles(), 0); // the link is closed again
}

TEST_F (PanelSettings, SavingUnchangedSettingsWritesNothing)
{
    rig.click ("loadSettingsButton");
    rig.click ("saveSettingsButton");

    EXPECT_EQ (rig.text ("saveResultLabel"), "Nothing to save, settings on the device already matching.");
    // The save clears the load result text even when nothing is written.
    EXPECT_EQ (rig.text ("loadResultLabel"), "");
    EXPECT_EQ (pageWrites(), 0);
    EXPECT_EQ (closingCommands(), 0);
}

TEST_F (PanelSettings, SavingAChangedBoxWritesExactlyItsBitsAndClosesTheWrite)
{
    rig.click ("loadSettingsButton");
    const auto before = device->snapshot().eeprom;
    choose ("clickVolume16thBox", 6); // "5"
    rig.click ("saveSettingsButton");

    EXPECT_EQ (rig.text ("saveResultLabel"), "Settings saved to device successfully.");
    auto expected = before;
    // Only the high nibble of byte 3 changes: item 6 ("5") puts 5 there, so a byte of 0x14 would
    // become 0x54 while its low nibble 4 stays.
    expected[0][3] = (juce::uint8) ((before[0][3] & 0x0F) | 0x50);
    EXPECT_EQ (device->snapshot().eeprom, expected);
    EXPECT_EQ (closingCommands(), 1);
    EXPECT_EQ (rig.usb.openHandles(), 0); // closed again after the closing command
    EXPECT_TRUE (rig.find ("saveSettingsButton").isEnabled());
}

TEST_F (PanelSettings, AVolumeWithoutAnItemKeepsTheDeviceValue)
{
    setConfigByte (2, 0xC4); // Vo.3 12: no item for it
    rig.click ("loadSettingsButton");
    // A volume with no matching item leaves the box empty.
    EXPECT_EQ (box ("clickVolume8thBox").getText(), "");

    choose ("clickSound16thBox", 2);
    rig.click ("saveSettingsButton");

    EXPECT_EQ (rig.text ("saveResultLabel"), "Settings saved to device successfully.");
    // Byte 2 keeps 0xC4 although its box was empty, while bit 0x80 of byte 1 shows the changed
    // sound box was written.
    EXPECT_EQ (configByte (2), 0xC4);
    EXPECT_EQ (configByte (1) & 0x80, 0x80);
}

TEST_F (PanelSettings, ActionsOnADeviceThatWentAwayExplainWhy)
{
    rig.click ("loadSettingsButton");
    choose ("clickVolume8thBox", 3);
    device->unplug();
    rig.click ("saveSettingsButton");

    EXPECT_EQ (rig.text ("statusLabel"), "The device was disconnected.");
    EXPECT_EQ (rig.text ("saveResultLabel"), "Error while saving the settings:\ndevice disconnected or changed");
    // The unsaved choice stays in the box, but the box and the save button are disabled.
    EXPECT_EQ (box ("clickVolume8thBox").getSelectedId(), 3);
    EXPECT_FALSE (rig.find ("clickVolume8thBox").isEnabled());
    EXPECT_FALSE (rig.find ("saveSettingsButton").isEnabled());

    device->plugIn();
    rig.click ("refreshButton");
    // Switched to bootloader mode after the refresh, so the load meets a device the panel no
    // longer knows.
    device->update ([] (Sim::DeviceState& s) { s.bootloaderMode = true; });
    rig.click ("loadSettingsButton");
    EXPECT_EQ (rig.text ("loadResultLabel"), "Error while loading the settings:\ndevice disconnected or changed");
    EXPECT_EQ (rig.text ("statusLabel"), "Cadenzor connected. Firmware version 5.2\n(connected in bootloader mode)");
}

TEST_F (PanelSettings, AFailedWriteShowsWhyAndRequiresANewLoad)
{
    rig.click ("loadSettingsButton");
    choose ("clickSound8thBox", 2);
    // After this failed write, editing and saving stay off and only a new load is allowed.
    device->addFault (replyWord (0x50, 0x35));
    rig.click ("saveSettingsButton");

    EXPECT_EQ (rig.text ("saveResultLabel"),
               "Error while saving settings:\nFailed to send configuration - error communicating with the device");
    EXPECT_FALSE (rig.find ("saveSettingsButton").isEnabled());
    EXPECT_FALSE (rig.find ("clickSound8thBox").isEnabled());
    EXPECT_TRUE (rig.find ("loadSettingsButton").isEnabled());
}

TEST_F (PanelSettings, ALoadFailureShowsTheSettingsError)
{
    device->addFault (fault (Sim::FaultRule::Kind::timeout, 0x40));
    rig.click ("loadSettingsButton");

    EXPECT_EQ (rig.text ("loadResultLabel"), "Error while loading settings:\nFailed to communicate with the device over USB");
    EXPECT_FALSE (rig.find ("saveSettingsButton").isEnabled());
}

TEST_F (PanelSettings, SettingsChangedOnTheDeviceAskBeforeOverwriting)
{
    // Answer 0 is "Yes, overwrite" and 1 is "No, cancel", in the order of the question's buttons.
    for (int answer : { 0, 1 })
    {
        // Each answer gets its own rig and device, so the first pass's write cannot affect the
        // second.
        PanelRig local;
        auto dev = local.attachNormal();
        local.start();
        local.click ("loadSettingsButton");
        dynamic_cast<juce::ComboBox&> (local.find ("clickVolume8thBox")).setSelectedId (4, juce::dontSendNotification);

        // Between load and save the musician changes a setting on the device itself, and
        // the save's first fresh read fails, so the panel still holds the loaded copy.
        dev->update ([] (Sim::DeviceState& s) { s.eeprom[0][4] = 99; });
        dev->addFault ({ 0x40, 0, 1, Sim::FaultRule::Stage::request, Sim::FaultRule::Kind::timeout, 0 });
        local.click ("saveSettingsButton");

        ASSERT_EQ (local.dialogs.shown.size(), 1u);
        const auto& question = local.dialogs.shown.back().request;
        EXPECT_EQ (question.icon, juce::MessageBoxIconType::InfoIcon);
        EXPECT_EQ (question.title, "Overwrite current settings?");
        EXPECT_EQ (question.message, "Your device settings have changed, are you sure you want to overwrite your "
                                     "configuration with the one from this software?");
        EXPECT_EQ (question.buttons, juce::StringArray ({ "Yes, overwrite", "No, cancel" }));

        // While the question is open only "Close" works.
        EXPECT_FALSE (local.find ("refreshButton").isEnabled());
        EXPECT_FALSE (local.find ("loadSettingsButton").isEnabled());
        EXPECT_TRUE (local.find ("closeButton").isEnabled());

        local.dialogs.press (answer);

        const auto state = dev->snapshot();
        const bool overwritten = answer == 0;
        // Item 4 of clickVolume8thBox lands as 3 in the high nibble of byte 2, so 3 means the save
        // went through and 0 that the byte is unchanged.
        EXPECT_EQ (state.eeprom[0][2] >> 4, overwritten ? 3 : 0) << answer;
        // The forced save reads the device again first, so its own change survives.
        EXPECT_EQ (state.eeprom[0][4], 99) << answer;
        // The test expects one closing command even on cancel, and a second one when the forced
        // save writes.
        EXPECT_EQ (state.closingCommandCount, overwritten ? 2 : 1) << answer;
        EXPECT_EQ (local.usb.openHandles(), 0) << answer;
        EXPECT_EQ (local.text ("saveResultLabel"), overwritten ? "Settings saved to device successfully." : "") << answer;
        EXPECT_TRUE (local.find ("refreshButton").isEnabled()) << answer;
        EXPECT_TRUE (local.find ("saveSettingsButton").isEnabled()) << answer;
    }
}
