// The panel's "Upload click to device" and "Factory reset device", with the jobs in
// virtual time behind their real progress window (Xvfb).
#include "AudioFixtures.h"
#include "PanelJobRig.h"

#include "clicks/ClickSamples.h"
#include "settings/DeviceConfiguration.h"
#include "ui/ClickPreview.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
// Combines the panel job rig with generated audio files. The helpers find panel controls by
// component ID and cast them to the type a test needs; a wrong type makes the reference
// dynamic_cast throw std::bad_cast.
struct PanelClicks : ::testing::Test, PanelJobRig
{
    AudioFixtures files;

    void chooseFile (const juce::File& file)
    {
        // Sets the file without notifying the panel, so no preview is prepared. Tests that only
        // upload use this.
        dynamic_cast<juce::FilenameComponent&> (rig.find ("clickFileSelector"))
            .setCurrentFile (file, false, juce::dontSendNotification);
    }

    /** Chooses a file as the file box does when the user picks one: it tells the panel. */
    void pickFile (const juce::File& file)
    {
        dynamic_cast<juce::FilenameComponent&> (rig.find ("clickFileSelector"))
            .setCurrentFile (file, false, juce::sendNotificationSync);
    }

    ClickPreview& preview() { return dynamic_cast<ClickPreview&> (rig.find ("clickPreview")); }

    juce::String previewLevels()
    {
        // The label is a child of the preview component, so it is found there by ID and not
        // through rig.find.
        return dynamic_cast<juce::Label&> (*preview().findChildWithID ("clickLevelsLabel")).getText();
    }

    /** Runs the message loop until the preview's preparation has been delivered. */
    bool previewSettles (std::function<bool()> done)
    {
        return runMessageLoopUntil (done, 10000);
    }

    /** True when the preview's waveform draws, pixel for pixel, what a waveform of the
        same size draws for `image`. */
    bool previewDraws (const ClickImage& image)
    {
        // The reference has the shown waveform's size, so both snapshots have the same dimensions,
        // and a loop over one covers the other.
        auto& shown = *preview().findChildWithID ("clickWaveform");
        ClickWaveform reference;
        reference.setSize (shown.getWidth(), shown.getHeight());
        reference.setClick (image);
        const auto a = shown.createComponentSnapshot (shown.getLocalBounds(), false);
        const auto b = reference.createComponentSnapshot (reference.getLocalBounds(), false);

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    juce::ComboBox& box (const char* id) { return dynamic_cast<juce::ComboBox&> (rig.find (id)); }
    juce::ToggleButton& toggle (const char* id) { return dynamic_cast<juce::ToggleButton&> (rig.find (id)); }
};
} // namespace

TEST_F (PanelClicks, AnUploadThatCannotStartSaysWhyBesideTheButton)
{
    start (0x0282, {});
    const auto m4a = files.folder.getChildFile ("tone.m4a");
    // A WAV copy under an .m4a name, so the file is refused as an unsupported format.
    files.sine ("tone.wav").copyFileTo (m4a);

    // The cases run in order on one panel, each on top of the state the previous one left. The
    // last one unplugs the device after choosing a good file.
    const std::pair<std::function<void()>, juce::String> cases[] = {
        { [] {}, "Please select an audio file" },
        { [&] { chooseFile (files.folder); }, "File " + files.folder.getFullPathName() + " does not exist" },
        { [&] { chooseFile (m4a); }, "Error while processing file: Failed to open the audio file - unsupported format" },
        { [&] { chooseFile (files.sine ("ok.wav")); device->unplug(); }, "Error while uploading: device disconnected or changed" },
    };

    for (const auto& [arrange, message] : cases)
    {
        arrange();
        rig.click ("uploadClickButton");
        EXPECT_EQ (rig.text ("uploadResultLabel"), message);
    }

    EXPECT_EQ (rig.text ("statusLabel"), "The device was disconnected.");
    // No case got as far as sending a bootloader command.
    EXPECT_TRUE (bootloaderCommands (*device).empty());
}

TEST_F (PanelClicks, ChoosingAFileShowsTheClickAnUploadWouldSendAndAnOptionPreparesItAgain)
{
    start (0x0282, {});
    EXPECT_FALSE (preview().hasClick());
    const auto tone = files.sine ("tone.wav");
    pickFile (tone);
    ASSERT_TRUE (previewSettles ([&] { return preview().hasClick(); }));

    // What the upload prepares from the same file with the same options.
    ClickData upload;
    // What the panel's default options produce from the same file; the preview must draw exactly
    // this.
    ASSERT_TRUE (upload.prepareClick (tone.getFullPathName(), true, true, true, true));
    EXPECT_TRUE (previewDraws (upload.samples));
    EXPECT_EQ (previewLevels(), "128.3 ms, peak 0.0 dBFS");
    EXPECT_TRUE (preview().isVisible());

    // Three changes in a row: the preview ends on the newest options, and a stale
    // result arriving late would draw another click. The half-scale sine, no longer
    // normalised, peaks at -6 dBFS.
    for (auto* id : { "normalizeToggle", "fadeOutToggle", "resampleToggle" })
        toggle (id).setToggleState (false, juce::sendNotificationSync); // as a click does
    // Prepared again with the options the three toggles now leave off, to match what the preview
    // should end on.
    ASSERT_TRUE (upload.prepareClick (tone.getFullPathName(), true, false, false, false));
    ASSERT_TRUE (previewSettles ([&] { return previewDraws (upload.samples); }));
    // Runs the loop a while longer, with a condition that never holds, so that a stale result
    // arriving late would have time to redraw the preview.
    runMessageLoopUntil ([] { return false; }, 300);
    EXPECT_TRUE (previewDraws (upload.samples));
    EXPECT_EQ (previewLevels(), "128.3 ms, peak -6.0 dBFS");

    // Nothing went to the device.
    EXPECT_TRUE (bootloaderCommands (*device).empty());
    EXPECT_TRUE (device->snapshot().flash.empty());
}

TEST_F (PanelClicks, AFileThatCannotBePreparedSaysWhyAndClearsThePreview)
{
    start (0x0282, {});
    pickFile (files.sine ("tone.wav"));
    ASSERT_TRUE (previewSettles ([&] { return preview().hasClick(); }));

    const auto m4a = files.folder.getChildFile ("tone.m4a");
    files.sine ("other.wav").copyFileTo (m4a);
    pickFile (m4a);
    // A failed preparation empties the preview, and the reason appears in the upload result label.
    ASSERT_TRUE (previewSettles ([&] { return ! preview().hasClick(); }));
    EXPECT_EQ (rig.text ("uploadResultLabel"), "Error while processing file: Failed to open the audio file - unsupported format");

    // A good file again: the preview comes back in place of the message.
    pickFile (files.sine ("again.wav"));
    ASSERT_TRUE (previewSettles ([&] { return preview().hasClick(); }));
    // A successful preparation clears the earlier error message.
    EXPECT_EQ (rig.text ("uploadResultLabel"), "");
    EXPECT_TRUE (preview().isVisible());
}

TEST_F (PanelClicks, ADeviceWithAnOldBootloaderIsNotSentIntoIt)
{
    device = rig.attachNormal (1, 0x0283);
    device->update ([] (Sim::DeviceState& s)
    {
        // The device has no vendor interface and has an old bootloader. The upload must stop at
        // the dialog and never send it the bootloader request.
        s.normalVendorInterface = false;
        s.oldBootloader = true;
    });
    rig.start();
    chooseFile (files.sine ("tone.wav"));
    rig.click ("uploadClickButton");

    ASSERT_EQ (rig.dialogs.shown.size(), 1u);
    EXPECT_EQ (lastDialog().title, "Upgrade bootloader first");
    const auto received = device->snapshot().midiReceived;
    // The same bytes as bootloaderRequestBytes in MidiRig.h; none of them may have been sent.
    EXPECT_EQ (std::count (received.begin(), received.end(), bytes ({ 0xF0, 0x00, 0x3B, 0x6C, 0x1E, 0x5B, 0x62, 0xF7 })), 0);
    EXPECT_FALSE (device->snapshot().bootloaderMode);
}

TEST_F (PanelClicks, AnUploadIntoU3EndsWithItsResultAndAFreshStatus)
{
    start (0x0282, {});
    chooseFile (files.sine ("tone.wav"));
    // Slot 3. The headless test writes slot 2 to pages 104 to 111, so eight pages per slot put
    // this one at 112.
    box ("clickSlotBox").setSelectedId (3, juce::dontSendNotification);
    rig.click ("uploadClickButton");
    // Refresh stays disabled while the upload job runs.
    EXPECT_FALSE (rig.find ("refreshButton").isEnabled());

    ASSERT_TRUE (runUntilDialogs (1));
    EXPECT_EQ (lastDialog().icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (lastDialog().title, "Custom click upload successful");
    EXPECT_EQ (lastDialog().message, "The custom click has been successfully uploaded to your device.");
    rig.dialogs.press (0);

    EXPECT_EQ (rig.text ("uploadResultLabel"), "");
    EXPECT_EQ (rig.text ("statusLabel"), "Cadenzor connected. Firmware version 5.2");
    const auto flash = device->snapshot().flash;
    ASSERT_EQ (flash.size(), 8u);
    EXPECT_EQ (flash.begin()->first, 112);
}

TEST_F (PanelClicks, FactoryResetCancelledWritesNothing)
{
    start (0x0282, {});
    rig.click ("factoryResetButton");
    ASSERT_EQ (rig.dialogs.shown.size(), 1u);
    EXPECT_EQ (lastDialog().icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (lastDialog().title, "Factory Reset Confirmation");
    EXPECT_EQ (lastDialog().message, "Are you sure you want to reset the device to factory settings? This action cannot be undone.");
    EXPECT_EQ (lastDialog().buttons, juce::StringArray ({ "Yes", "Cancel" }));
    // The panel is disabled while the confirmation is open.
    EXPECT_FALSE (rig.panel->isEnabled());

    const auto eeprom = device->snapshot().eeprom;
    // Button 1 is "Cancel". The panel comes back, and the EEPROM is byte for byte unchanged.
    rig.dialogs.press (1);
    EXPECT_TRUE (rig.panel->isEnabled());
    EXPECT_EQ (device->snapshot().eeprom, eeprom);
}

TEST_F (PanelClicks, FactoryResetWritesTheModelsValuesErasesPresetsAndClicksAndResetsTheControls)
{
    device = rig.attachNormal (16, 0x0285);
    rig.start();
    // Moved away from their defaults without notifying the panel, so that the reset has something
    // to put back.
    box ("clickSound8thBox").setSelectedId (2, juce::dontSendNotification);
    box ("clickSlotBox").setSelectedId (4, juce::dontSendNotification);
    toggle ("fadeInToggle").setToggleState (false, juce::dontSendNotification);
    chooseFile (files.sine ("tone.wav"));

    // Never loaded: the bytes the factory values keep must still be the device's own.
    const auto before = device->snapshot().eeprom;
    DeviceConfiguration expected;
    std::copy (before[0].begin(), before[0].end(), expected.bytes.begin());
    std::copy (before[1].begin(), before[1].begin() + 10, expected.bytes.begin() + 16);
    expected.applyFactoryConfiguration (16);

    rig.click ("factoryResetButton");
    rig.dialogs.press (0);
    // The controls return to their defaults as soon as "Yes" is pressed, before the job's result
    // dialog.
    EXPECT_EQ (box ("clickSound8thBox").getSelectedId(), 1);
    EXPECT_EQ (box ("clickSlotBox").getSelectedId(), 1);
    EXPECT_TRUE (toggle ("fadeInToggle").getToggleState());
    EXPECT_EQ (dynamic_cast<juce::FilenameComponent&> (rig.find ("clickFileSelector")).getCurrentFileText(), "");

    ASSERT_TRUE (runUntilDialogs (1));
    EXPECT_EQ (lastDialog().title, "Factory reset successful");
    EXPECT_EQ (lastDialog().message, "The device has been successfully reset to factory settings.");
    EXPECT_FALSE (rig.panel->isEnabled()) << "disabled until the result is closed";
    rig.dialogs.press (0);
    EXPECT_TRUE (rig.panel->isEnabled());

    const auto after = device->snapshot();
    // The first 16 expected bytes go to EEPROM page 0 and the rest to page 1.
    EXPECT_TRUE (std::equal (expected.bytes.begin(), expected.bytes.begin() + 16, after.eeprom[0].begin()));
    EXPECT_TRUE (std::equal (expected.bytes.begin() + 16, expected.bytes.end(), after.eeprom[1].begin()));
    // Pages 2 to 10 are the preset pages and must be fully erased to 0xFF.
    for (int page = 2; page <= 10; ++page)
        EXPECT_TRUE (std::all_of (after.eeprom[(size_t) page].begin(), after.eeprom[(size_t) page].end(),
                                  [] (juce::uint8 b) { return b == 0xFF; })) << "preset page " << page;
    // All 32 click pages written by the reset must read as erased words.
    ASSERT_EQ (after.flash.size(), 32u);
    for (const auto& [page, content] : after.flash)
        EXPECT_TRUE (std::all_of (content.words.begin(), content.words.end(), [] (juce::uint32 w) { return w == 0xFFFFFFFFu; }))
            << "click page " << page;
}

TEST_F (PanelClicks, FactoryResetOnAnOlderLayoutStopsBeforeErasingAnything)
{
    device = rig.attachNormal (1, 0x0282);
    // Gives the device an EEPROM in the older layout 2, which makes the reset refuse to run.
    device->update ([] (Sim::DeviceState& s) { s.eeprom = Sim::typicalEeprom (2); });
    rig.start();
    const auto before = device->snapshot().eeprom;

    rig.click ("factoryResetButton");
    rig.dialogs.press (0);

    // One dialog only, the failure: the reset stopped before erasing anything, so no success
    // dialog follows.
    ASSERT_EQ (rig.dialogs.shown.size(), 1u);
    EXPECT_EQ (lastDialog().icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (lastDialog().title, "Factory reset failed");
    EXPECT_EQ (lastDialog().message, "The factory reset of the device failed, please try again or contact support.\n\n"
                                     "Error: Factory reset failed. Please update your firmware before using this function.");
    EXPECT_EQ (device->snapshot().eeprom, before);
    EXPECT_TRUE (bootloaderCommands (*device).empty());
    rig.dialogs.press (0);
    EXPECT_TRUE (rig.panel->isEnabled());
}
