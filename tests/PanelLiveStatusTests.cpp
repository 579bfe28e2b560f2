// The panel's live status: devices plugged and unplugged on the virtual bus while the
// panel runs, with no click. The bus tells of each change the way libusb does (every
// event twice), and the panel's timers run in real time.
#include "PanelJobRig.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
const juce::String disconnected { "The device was disconnected." };
const juce::String cadenzor52 { "Cadenzor connected. Firmware version 5.2" };

juce::String statusOf (const PanelRig& rig) { return rig.text ("statusLabel"); }

bool waitForStatus (PanelRig& rig, const juce::String& text)
{
    return runMessageLoopUntil ([&] { return statusOf (rig) == text; }, 5000);
}

/** Runs the message loop for longer than a detection waits for quiet, so that one that
    would come has come. */
void letDetectionsRun (int ms = 1500)
{
    runMessageLoopUntil ([] { return false; }, ms);
}

/** Each detection of a device running its firmware asks it who it is. */
size_t requestsTo (const Sim::VirtualMetronome& device) { return device.snapshot().requests.size(); }

struct LiveCase
{
    const char* name;
    std::function<void (PanelRig&)> before;
    std::function<void (PanelRig&)> change;
    juce::String status;
    bool settingsUsable;
};
} // namespace

TEST (PanelLiveStatus, PluggingAndUnpluggingChangesTheStatusWithoutAClick)
{
    const auto unplugAll = [] (PanelRig& r)
    {
        for (auto& device : r.bus.all())
            device->unplug();
    };

    const LiveCase cases[] = {
        { "plug", [] (PanelRig&) {}, [] (PanelRig& r) { r.attachNormal(); }, cadenzor52, true },
        { "unplug", [] (PanelRig& r) { r.attachNormal(); }, unplugAll, disconnected, false },
        { "plug in its bootloader", [] (PanelRig&) {}, [] (PanelRig& r) { r.attachBootloader (16, 0x0285); },
          "Pendel II connected. Firmware version 5.5\n(connected in bootloader mode)", false },
        { "one model out, another in", [] (PanelRig& r) { r.attachNormal (1); },
          [&] (PanelRig& r) { unplugAll (r); r.attachNormal (16, 0x0283); },
          "Pendel II connected. Firmware version 5.3", true },
        { "a second device", [] (PanelRig& r) { r.attachNormal(); }, [] (PanelRig& r) { r.attachNormal(); },
          "Multiple Korvane devices are connected, please connect one device only and refresh.", false },
        { "gone stays gone through later events", [] (PanelRig& r) { r.attachNormal(); },
          [&] (PanelRig& r)
          {
              unplugAll (r);
              waitForStatus (r, disconnected);
              r.bus.getEvents().announce();
          },
          disconnected, false },
    };

    for (const auto& c : cases)
    {
        PanelRig rig;
        c.before (rig);
        rig.start();
        c.change (rig);

        EXPECT_TRUE (waitForStatus (rig, c.status)) << c.name << ": " << statusOf (rig);
        letDetectionsRun (1000);
        EXPECT_EQ (statusOf (rig), c.status) << c.name;
        EXPECT_EQ (rig.find ("loadSettingsButton").isEnabled(), c.settingsUsable) << c.name;
        EXPECT_TRUE (rig.find ("refreshButton").isEnabled()) << c.name;
    }
}

TEST (PanelLiveStatus, ABurstOfEventsMakesOneDetection)
{
    PanelRig rig;
    auto device = rig.attachNormal();
    rig.start();

    // Each detection lists the bus the same number of times.
    auto before = rig.usb.enumerations();
    rig.click ("refreshButton");
    const auto oneDetection = rig.usb.enumerations() - before;
    ASSERT_GT (oneDetection, 0);

    // A replug and a few more events, spread out but each well within the quiet time.
    before = rig.usb.enumerations();
    const std::function<void()> burst[] = { [&] { device->unplug(); }, [&] { device->plugIn(); },
                                            [&] { rig.bus.getEvents().announce(); },
                                            [&] { rig.bus.getEvents().announce(); } };

    for (const auto& event : burst)
    {
        event();
        letDetectionsRun (150);
    }

    letDetectionsRun();
    EXPECT_EQ (rig.usb.enumerations() - before, oneDetection);
    EXPECT_EQ (statusOf (rig), cadenzor52);
}

TEST (PanelLiveStatus, AnEventWhileADialogIsOpenIsDetectedWhenItCloses)
{
    struct Case
    {
        const char* name;
        const char* button;
        int closingButton;
    };

    // The factory reset question also disables the window; the firmware offer does not.
    for (const auto& c : { Case { "factory reset question", "factoryResetButton", 1 },
                           Case { "firmware offer", "checkFirmwareButton", 2 } })
    {
        PanelJobRig fixture;
        auto& rig = fixture.rig;
        fixture.start (0x0282, { "5.3" });

        rig.click (c.button);
        ASSERT_TRUE (fixture.runUntilDialogs (1)) << c.name;
        fixture.device->unplug();
        letDetectionsRun();
        EXPECT_EQ (statusOf (rig), cadenzor52) << c.name << ": nothing is detected behind a dialog";

        rig.dialogs.press (c.closingButton);
        EXPECT_TRUE (waitForStatus (rig, disconnected)) << c.name << ": " << statusOf (rig);
    }
}

TEST (PanelLiveStatus, EventsDuringAJobAreIgnoredAndItsResultDialogDetectsOnce)
{
    PanelJobRig fixture;
    auto& rig = fixture.rig;
    fixture.start (0x0282, { "5.3" });

    rig.click ("checkFirmwareButton");
    ASSERT_TRUE (fixture.runUntilDialogs (1));
    rig.dialogs.press (0); // "Upgrade": the device restarts twice on the way
    ASSERT_TRUE (fixture.runUntilDialogs (1));
    ASSERT_EQ (fixture.lastDialog().title, "Firmware update successful");

    // More changes while the result is open are held back.
    fixture.device->unplug();
    fixture.device->plugIn();
    const auto atResult = requestsTo (*fixture.device);
    letDetectionsRun();
    EXPECT_EQ (requestsTo (*fixture.device), atResult);
    EXPECT_EQ (statusOf (rig), cadenzor52);

    rig.dialogs.press (0);
    EXPECT_EQ (statusOf (rig), "Cadenzor connected. Firmware version 5.3");
    const auto afterClose = requestsTo (*fixture.device);
    letDetectionsRun();
    EXPECT_EQ (requestsTo (*fixture.device), afterClose) << "the dialog's own detection answers every event";
}

TEST (PanelLiveStatus, LoadedSettingsGoWithTheirDeviceAndNeverReachTheNextOne)
{
    for (const bool anotherArrives : { false, true })
    {
        PanelRig rig;
        auto first = rig.attachNormal();
        rig.start();
        rig.click ("loadSettingsButton");
        ASSERT_TRUE (rig.find ("saveSettingsButton").isEnabled());

        first->unplug();
        if (anotherArrives)
            rig.attachNormal();

        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! rig.find ("saveSettingsButton").isEnabled(); }, 5000))
            << anotherArrives;
        letDetectionsRun (700);
        EXPECT_EQ (statusOf (rig), anotherArrives ? cadenzor52 : disconnected);
        EXPECT_FALSE (rig.find ("saveSettingsButton").isEnabled());
        EXPECT_EQ (rig.text ("loadResultLabel"), "") << "the settings shown are no longer the device's";
    }
}

TEST (PanelLiveStatus, AccessDeniedJustAfterAPlugIsTriedOnceMoreBeforeTheHint)
{
    for (const bool ruleArrives : { true, false })
    {
        PanelRig rig;
        rig.start();
        const auto listingsBefore = rig.usb.enumerations();

        // In its bootloader: no MIDI ports to find it through instead.
        auto device = rig.attachBootloader();
        device->update ([] (Sim::DeviceState& s) { s.openResult = usbErrorAccess; });

        // The first detection is refused; the status waits for the second.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.usb.enumerations() > listingsBefore; }, 5000));
        EXPECT_EQ (statusOf (rig), "No device connected.") << ruleArrives;

        if (ruleArrives)
            device->update ([] (Sim::DeviceState& s) { s.openResult = usbSuccess; });

        EXPECT_TRUE (runMessageLoopUntil ([&] { return statusOf (rig) != "No device connected."; }, 5000));

        if (ruleArrives)
            EXPECT_EQ (statusOf (rig), cadenzor52 + "\n(connected in bootloader mode)");
        else
            EXPECT_TRUE (statusOf (rig).contains ("The system denied access to the device")) << statusOf (rig);
    }
}
