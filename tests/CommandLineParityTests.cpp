// The command line and the window leave a device byte for byte the same: a whole
// firmware update and a click upload, each made once by the panel (behind its real
// progress window, Xvfb) and once by the command, on two identical devices.
#include "AudioFixtures.h"
#include "CommandRig.h"
#include "PanelJobRig.h"

#include "ui/ClickPreview.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
/** Everything the device keeps, without the record of how it was asked. */
void expectSameMemory (const Sim::VirtualMetronome& byWindow, const Sim::VirtualMetronome& byCommand)
{
    // Only the fields listed here are compared, so the rest of each snapshot, such as the requests
    // a device logged, may differ between the window's device and the command's.
    const auto w = byWindow.snapshot();
    const auto c = byCommand.snapshot();
    EXPECT_EQ (w.eeprom, c.eeprom);
    EXPECT_EQ (w.firmwareVersion, c.firmwareVersion);
    EXPECT_EQ (w.versionWord, c.versionWord);
    EXPECT_EQ (w.bootloaderMode, c.bootloaderMode);
    EXPECT_EQ (w.erasedPages, c.erasedPages);
    // Equal sizes, together with every window page being found in the command's flash below, mean
    // that both devices hold the same set of pages.
    ASSERT_EQ (w.flash.size(), c.flash.size());

    for (const auto& [page, content] : w.flash)
    {
        // The count is asserted before calling at(), which would throw on a page the command's
        // device lacks.
        ASSERT_EQ (c.flash.count (page), 1u) << "page " << page;
        EXPECT_EQ (content.pageWord, c.flash.at (page).pageWord) << "page " << page;
        EXPECT_EQ (content.words, c.flash.at (page).words) << "page " << page;
    }
}

// PanelJobRig supplies the window's side (start, rig, device, runUntilDialogs, lastDialog), and
// the CommandRig below brings a second bus, device and loopback service for the command's side.
struct SameAsTheWindow : ::testing::Test, PanelJobRig
{
    CommandRig command;
    // Members initialise in declaration order, so the command's device is attached as soon as its
    // rig exists, before the test body starts.
    std::shared_ptr<Sim::VirtualMetronome> commandDevice = command.attachNormal();
    AudioFixtures files;
};
} // namespace

TEST_F (SameAsTheWindow, AFirmwareUpdate)
{
    start (0x0282, { "5.3" });
    // The command's rig has its own loopback service, so the version the panel is offered is
    // published there too, or the two runs would not be offered the same update.
    command.service.publishSample (1, "5.3", 2);

    rig.click ("checkFirmwareButton");
    ASSERT_TRUE (runUntilDialogs (1));
    // The first dialog offers the update and the second reports the result, so two waits for one
    // dialog each are needed.
    rig.dialogs.press (0); // "Upgrade"
    ASSERT_TRUE (runUntilDialogs (1));
    ASSERT_EQ (lastDialog().title, "Firmware update successful");

    // The command runs only after the panel's update has finished, with --yes because there is no
    // terminal to confirm on.
    ASSERT_EQ (command.run ("firmware update --yes"), 0) << command.err;
    // Without this check, two devices that were never programmed would compare as equal and the
    // test would pass for nothing.
    EXPECT_FALSE (device->snapshot().flash.empty());
    expectSameMemory (*device, *commandDevice);
}

TEST_F (SameAsTheWindow, AClickUpload)
{
    start (0x0282, {});
    const auto tone = files.sine ("tone.wav");
    // The controls are set without notification, so no listener reacts to them before the upload
    // click reads them.
    dynamic_cast<juce::FilenameComponent&> (rig.find ("clickFileSelector")).setCurrentFile (tone, false, juce::dontSendNotification);
    dynamic_cast<juce::ComboBox&> (rig.find ("clickSlotBox")).setSelectedId (3, juce::dontSendNotification);
    dynamic_cast<juce::ToggleButton&> (rig.find ("normalizeToggle")).setToggleState (false, juce::dontSendNotification);
    rig.click ("normalizeToggle"); // the panel reads the unticked box
    rig.click ("uploadClickButton");
    ASSERT_TRUE (runUntilDialogs (1));
    ASSERT_EQ (lastDialog().title, "Custom click upload successful");

    // The flags mirror the panel's choices: combo id 3 becomes --slot U.3, and the unticked box
    // becomes --no-normalize.
    ASSERT_EQ (command.run (juce::StringArray { "click", "upload", tone.getFullPathName(), "--slot", "U.3", "--no-normalize" }), 0)
        << command.err;
    // An upload fills the eight flash pages of one slot, so a count of 8 also shows that no other
    // page was written.
    EXPECT_EQ (device->snapshot().flash.size(), 8u);
    expectSameMemory (*device, *commandDevice);
}

TEST_F (SameAsTheWindow, AClickPreviewAndClickPrepare)
{
    start (0x0282, {});
    const auto tone = files.sine ("tone.wav");
    // Here notifications are sent synchronously, so the panel reacts to each change and builds the
    // preview from the file with fade-in off.
    dynamic_cast<juce::ToggleButton&> (rig.find ("fadeInToggle")).setToggleState (false, juce::sendNotificationSync);
    dynamic_cast<juce::FilenameComponent&> (rig.find ("clickFileSelector")).setCurrentFile (tone, false, juce::sendNotificationSync);
    auto& preview = dynamic_cast<ClickPreview&> (rig.find ("clickPreview"));
    // The preview is built in the background, so the message loop runs for up to 10000 ms until a
    // click exists.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return preview.hasClick(); }, 10000));

    const auto out = files.folder.getChildFile ("click.wav");
    ASSERT_EQ (command.run (juce::StringArray { "click", "prepare", tone.getFullPathName(), "-o", out.getFullPathName(), "--no-fade-in" }), 0)
        << command.err;
    juce::MemoryBlock wav;
    ASSERT_TRUE (out.loadFileAsData (wav));
    // For a click of 8192 sample bytes, for instance, the file must be 8236 bytes long.
    ASSERT_EQ (wav.getSize(), 44u + preview.click().size()); // a plain 44-byte header, then the samples
    EXPECT_EQ (std::memcmp (preview.click().data(), static_cast<const char*> (wav.getData()) + 44, preview.click().size()), 0);
}
