// The panel's "Check for FW Updates": every dialog it can show, what their buttons do,
// and the result of an update it starts (the job in virtual time, its window on Xvfb).
#include "PanelJobRig.h"

#include "BuildSettings.h"
#include "firmware/FirmwareCatalogue.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
// Mixes PanelJobRig into the fixture, so each TEST_F body reaches rig, device, start and the
// dialog helpers directly and gets a fresh virtual-time rig.
struct PanelFirmware : ::testing::Test, PanelJobRig
{
};

// One row of the offer table: the firmware number the simulated device reports, the versions the
// service publishes, and the expected title, message and button labels.
struct OfferCase
{
    juce::uint16 firmware;
    const char* published;
    const char* title;
    const char* message;
    juce::StringArray buttons;
};
} // namespace

TEST (PanelFirmwareOffer, OffersWhatTheNewestPublicFirmwareIsToTheDevice)
{
    // The expected messages pair each number with a name: 0x0282 reads as FW 5.2, 0x4282 as
    // 5.2-beta, 0x4283 as 5.3-beta and 0xC282 as Invalid firmware. A beta newer than the published
    // 5.2 is offered a Downgrade, and an equal version gets no action button.
    const OfferCase cases[] = {
        { 0x0282, "5.3", "New firmware available",
          "The current firmware of your Cadenzor is FW 5.2\n\nNew firmware available: FW 5.3",
          { "Upgrade", "See Changelog", "Close" } },
        { 0x4282, "5.2", "New firmware available",
          "The current firmware of your Cadenzor is FW 5.2-beta\n\nNew firmware available: FW 5.2",
          { "Upgrade", "See Changelog", "Close" } },
        { 0x4283, "5.2", "Different firmware available",
          "The current firmware of your Cadenzor is FW 5.3-beta. The latest public firmware available is version "
          "5.2.\n\nDo you want to DOWNGRADE your device to FW 5.2?",
          { "Downgrade", "See Changelog", "Close" } },
        { 0x0282, "5.2", "Up to date",
          "Your Cadenzor already has the latest firmware.\n\nCurrent firmware version: FW 5.2",
          { "See Changelog", "Close" } },
        // A number this tool cannot name is still asked about, never flashed silently.
        { 0xC282, "5.3", "New firmware available",
          "The current firmware of your Cadenzor is FW Invalid firmware\n\nNew firmware available: FW 5.3",
          { "Upgrade", "See Changelog", "Close" } },
    };

    for (const auto& c : cases)
    {
        // Each case builds its own rig, because the check below needs exactly one dialog and a
        // device with this case's firmware.
        PanelJobRig fixture;
        fixture.start (c.firmware, { c.published });
        fixture.rig.click ("checkFirmwareButton");

        // The check runs as a job, so its dialog appears only while the message loop runs; the
        // streamed message names the failing case.
        ASSERT_TRUE (fixture.runUntilDialogs (1)) << c.message;
        ASSERT_EQ (fixture.rig.dialogs.shown.size(), 1u) << c.message;
        const auto& shown = fixture.lastDialog();
        EXPECT_EQ (shown.icon, juce::MessageBoxIconType::InfoIcon);
        EXPECT_EQ (shown.title, c.title);
        EXPECT_EQ (shown.message, c.message);
        // Pressing index size minus two picks See Changelog in both layouts: three buttons give
        // index 1, and the two up-to-date buttons give index 0.
        EXPECT_EQ (shown.buttons, c.buttons);

        // "See Changelog" opens the page; nothing starts, and the panel stays idle.
        fixture.rig.dialogs.press (shown.buttons.size() - 2);
        EXPECT_EQ (fixture.rig.browser.opened, juce::StringArray { BuildSettings::changelogPageUrl });
        EXPECT_TRUE (fixture.rig.find ("refreshButton").isEnabled());
        EXPECT_FALSE (fixture.deviceAskedToRestart());
    }
}

TEST_F (PanelFirmware, ClosingTheOfferStartsNothing)
{
    start (0x0282, { "5.3" });
    rig.click ("checkFirmwareButton");
    ASSERT_TRUE (runUntilDialogs (1));
    // Index 2 is Close, the third of Upgrade, See Changelog and Close.
    rig.dialogs.press (2);
    EXPECT_TRUE (rig.browser.opened.isEmpty());
    EXPECT_TRUE (rig.find ("refreshButton").isEnabled());
    EXPECT_FALSE (deviceAskedToRestart());
}

TEST_F (PanelFirmware, AnOldBootloaderIsSentToItsInstructionsWithoutAskingTheService)
{
    // This device lacks the normal vendor interface and reports an old bootloader; the dialog is
    // checked right after the click with no message loop run, so this answer comes without a job.
    rig.attachNormal (1, 0x0283)->update ([] (Sim::DeviceState& s)
    {
        s.normalVendorInterface = false;
        s.oldBootloader = true;
    });
    rig.start();
    rig.click ("checkFirmwareButton");

    ASSERT_EQ (rig.dialogs.shown.size(), 1u);
    EXPECT_EQ (lastDialog().title, "Upgrade bootloader first");
    EXPECT_EQ (lastDialog().message, "Your Cadenzor has an old bootloader, please upgrade it first, then go back "
                                     "here to update the firmware.");
    EXPECT_EQ (lastDialog().buttons, juce::StringArray ({ "Bootloader Upgrade Instructions", "Close" }));
    rig.dialogs.press (0);
    EXPECT_EQ (rig.browser.opened, juce::StringArray { BuildSettings::bootloaderPageUrl });
    // The service got no request, so the answer rests on the device state alone.
    EXPECT_TRUE (rig.service.requests().empty());
}

TEST_F (PanelFirmware, AListThatCannotBeHadIsAWarningAndTheControlsStayUsable)
{
    start (0x0282, {}); // the service lists nothing for this model
    rig.click ("checkFirmwareButton");
    EXPECT_FALSE (rig.find ("checkFirmwareButton").isEnabled()) << "busy while the list is on its way";
    EXPECT_TRUE (rig.find ("closeButton").isEnabled());

    ASSERT_TRUE (runUntilDialogs (1));
    ASSERT_EQ (rig.dialogs.shown.size(), 1u);
    EXPECT_EQ (lastDialog().icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (lastDialog().title, "Failed to download firmware list");
    EXPECT_EQ (lastDialog().message, "The list of available firmwares for your device could not be retrieved: "
                                     "There seems to be no firmware available for your device Cadenzor - please "
                                     "contact support");
    EXPECT_EQ (lastDialog().buttons, juce::StringArray { "Close" });
    EXPECT_TRUE (rig.find ("checkFirmwareButton").isEnabled());
    // No USB handle is left open after the failed list fetch.
    EXPECT_EQ (rig.usb.openHandles(), 0);
}

TEST_F (PanelFirmware, WithoutNetworkTheListFailureNamesTheAddress)
{
    start (0x0282, { "5.3" });
    // The expected address is built for model 1 from the service's base URL while the service
    // still runs, so the message can be matched exactly.
    const auto address = FirmwareCatalogue (rig.service.baseUrl()).catalogueAddress (1);
    // Stopping the service makes the list download fail as it would without a network.
    rig.service.stop();
    rig.click ("checkFirmwareButton");

    ASSERT_TRUE (runUntilDialogs (1));
    ASSERT_EQ (rig.dialogs.shown.size(), 1u);
    EXPECT_EQ (lastDialog().message, "The list of available firmwares for your device could not be retrieved: "
                                     "Unable to download list from " + address + " - please check your internet connection");
    EXPECT_TRUE (rig.find ("checkFirmwareButton").isEnabled());
}

TEST_F (PanelFirmware, ADeviceGoneBeforeTheCheckIsShownAsGone)
{
    start (0x0282, { "5.3" });
    // Unplugged before the click, the check fails at once: no dialog, only the status text.
    device->unplug();
    rig.click ("checkFirmwareButton");
    EXPECT_TRUE (rig.dialogs.shown.empty());
    EXPECT_EQ (rig.text ("statusLabel"), "The device was disconnected.");
}

TEST_F (PanelFirmware, AnUpgradeRunsBehindItsWindowAndEndsWithTheResultThenTheNewStatus)
{
    start (0x0282, { "5.3" });
    rig.click ("checkFirmwareButton");
    ASSERT_TRUE (runUntilDialogs (1));
    rig.dialogs.press (0); // "Upgrade"

    // After Upgrade the job keeps the panel busy; only Close stays usable.
    EXPECT_FALSE (rig.find ("refreshButton").isEnabled());
    EXPECT_TRUE (rig.find ("closeButton").isEnabled());

    // This wait is for the job's result, which comes once the simulated update has run in virtual
    // time.
    ASSERT_TRUE (runUntilDialogs (1));
    EXPECT_EQ (lastDialog().icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (lastDialog().title, "Firmware update successful");
    EXPECT_EQ (lastDialog().message, "Your Cadenzor has been successfully updated to FW 5.3.");
    EXPECT_EQ (lastDialog().buttons, juce::StringArray { "Close" });
    EXPECT_FALSE (rig.find ("refreshButton").isEnabled()) << "busy until the result is closed";

    rig.dialogs.press (0);
    EXPECT_EQ (rig.text ("statusLabel"), "Cadenzor connected. Firmware version 5.3");
    EXPECT_TRUE (rig.find ("refreshButton").isEnabled());
}

TEST_F (PanelFirmware, ADeviceWithoutFirmwareIsUpdatedWithoutAQuestionAndAFailureSaysWhy)
{
    // With this firmware number the click starts the update at once: no offer appears and refresh
    // is already disabled.
    start (0xFFFF, { "5.3" });
    // One crcMismatch fault on the 0x30 request makes the flash fail, and the expected error calls
    // firmware '5.3' invalid.
    device->addFault ({ 0x30, Sim::FaultRule::anyArgument, 1, Sim::FaultRule::Stage::request,
                        Sim::FaultRule::Kind::crcMismatch, 0 });
    rig.click ("checkFirmwareButton");
    EXPECT_TRUE (rig.dialogs.shown.empty());
    EXPECT_FALSE (rig.find ("refreshButton").isEnabled());

    ASSERT_TRUE (runUntilDialogs (1));
    EXPECT_EQ (lastDialog().icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (lastDialog().title, "Firmware update failed");
    EXPECT_EQ (lastDialog().message, "The update of your Cadenzor to FW 5.3 failed, please try again or contact "
                                     "support.\n\nError: The firmware '5.3' seems to be invalid, please try again "
                                     "and contact support");
    rig.dialogs.press (0);
    // The failed update leaves the device in bootloader mode, reported with invalid firmware.
    EXPECT_EQ (rig.text ("statusLabel"), "Cadenzor connected. Invalid firmware - please update\n(connected in bootloader mode)");
}
