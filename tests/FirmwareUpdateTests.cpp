// Whole firmware update jobs against the virtual device and the loopback service:
// what the user is told, what reached the device, and where the device was left.
#include "ReportBody.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;
using Kind = Sim::FaultRule::Kind;
using Stage = Sim::FaultRule::Stage;

// The device starts in one of three modes: normal firmware, bootloader with version word 0xFFFF,
// or MIDI only with the vendor interface off. Each run ends with the same five status lines and a
// final progress value of 1.0.
TEST (FirmwareUpdate, UpdatesFromEachModeTheDeviceCanBeFoundIn)
{
    const std::pair<const char*, std::function<void (Sim::DeviceState&)>> starts[] = {
        { "normal firmware", [] (Sim::DeviceState&) {} },
        { "bootloader, firmware erased", [] (Sim::DeviceState& s) { s.bootloaderMode = true; s.versionWord = 0xFFFF; } },
        { "MIDI only", [] (Sim::DeviceState& s) { s.normalVendorInterface = false; } },
    };

    for (const auto& [name, arrange] : starts)
    {
        UpdateRig rig;
        // The start state is set before detect() so that detection sees the device in that mode.
        rig.device->update (arrange);
        rig.detect();

        EXPECT_TRUE (rig.runPrepared()) << name << ": " << rig.firmwareDone.message;
        EXPECT_EQ (rig.firmwareDone.message, "") << name;
        EXPECT_TRUE (rig.deviceRunsNewVersion()) << name;
        EXPECT_EQ (rig.progress.back(), 1.0) << name;
        EXPECT_EQ (rig.statuses, juce::StringArray ({ "Connecting to download service...", "Downloading firmware 5.3...",
                                                      "Verifying firmware 5.3...", "Updating device firmware to 5.3...",
                                                      "Waiting for device to restart..." }))
            << name;
    }
}

// After one successful update, exactly one report goes out and is accepted. It moves device 1
// (Cadenzor) from 5.2 to 5.3 and carries the tool's name and version.
TEST (FirmwareUpdate, TheUsageReportGoesOutOnceWithTheVersionTheBootloaderHeld)
{
    UpdateRig rig;
    ASSERT_TRUE (rig.update());
    const auto reports = rig.service.reports();
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_TRUE (reports[0].accepted);
    const auto body = afterKeyPair (reports[0].body);
    // Comparing rfind at position 0 with 0 is a prefix check: the body must begin with the device
    // fields.
    EXPECT_EQ (body.rfind ("device_id=1&device_name=Cadenzor&fw_version_from=5.2&fw_version_to=5.3&", 0), 0u) << body;
    // Named by the tool it was handed, not by an application object (a test has none).
    EXPECT_NE (body.find ("&app_name=Korvane%20Config%20Tool%20(Beta)&app_version=" + thisTool().version.toStdString()
                          + "&"),
               std::string::npos)
        << body;
}

// Each row breaks something after programming. Every message starts with "successful, but", the
// version word stays 0x0283 (5.3), and the report is still sent.
TEST (FirmwareUpdate, RestartProblemsAreReportedAfterTheFirmwareIsInPlace)
{
    struct Case
    {
        const char* name;
        std::function<void (UpdateRig&)> arrange;
        const char* message;
    };

    const Case cases[] = {
        { "restart command times out", [] (UpdateRig& r) { r.device->addFault (fault (Kind::timeout, 0x01, Stage::request)); },
          "Upgrade was successful, but failed to restart the device: Timed out while communicating with device, "
          "please check your USB connection (support info:  E=Operation timed out C=0x1)" },
        { "restart command refused",
          [] (UpdateRig& r) { r.device->addFault ({ 0x01, -1, 0, Stage::request, Kind::wrongReply, 0xEE }); },
          "Upgrade was successful, but failed to restart the device: Unexpected response from the device "
          "(support info:  C=0x1 R=0xee)" },
        { "MIDI ports never shown",
          [] (UpdateRig& r) { r.device->update ([] (Sim::DeviceState& s) { s.midiPorts = false; }); },
          "Update was successful, but failed to reconnect to the device after restarting" },
        { "comes back with another version",
          [] (UpdateRig& r) { r.device->update ([] (Sim::DeviceState& s) { s.versionAfterRestart = 0x0281; }); },
          "Update was successful, but the device did not restart with the correct firmware version" },
    };

    for (const auto& c : cases)
    {
        UpdateRig rig;
        rig.detect();
        c.arrange (rig);

        EXPECT_FALSE (rig.runPrepared()) << c.name;
        EXPECT_EQ (rig.firmwareDone.message, c.message) << c.name;
        EXPECT_EQ (rig.device->snapshot().versionWord, 0x0283) << c.name;
        EXPECT_EQ (rig.service.reports().size(), 1u) << c.name << ": the report goes out even when the restart fails";
    }

    // The wait for the restarted device: 0, then one value before each of its 30 looks.
    UpdateRig rig;
    rig.device->update ([] (Sim::DeviceState& s) { s.midiPorts = false; });
    rig.detect();
    rig.runPrepared();
    // The ASSERT keeps the 31-value slice below inside the vector.
    ASSERT_GE (rig.progress.size(), 31u);
    const std::vector<double> restart (rig.progress.end() - 31, rig.progress.end());
    EXPECT_EQ (restart[0], 0.0);
    for (int i = 0; i < 30; ++i)
        EXPECT_NEAR (restart[(size_t) i + 1], 0.1 + i / 30.0 * 0.89, 1e-12) << i;
}

// Before anything else, each job compares the device with what detect() saw. Each kind of change
// gets its own message. Nothing is requested from the service, and no USB handle is left open.
TEST (FirmwareUpdate, TheJobFirstConfirmsTheDeviceIsTheOneTheUserSaw)
{
    const std::pair<std::function<void (UpdateRig&)>, const char*> changes[] = {
        { [] (UpdateRig& r) { r.device->unplug(); }, "The device was disconnected" },
        { [] (UpdateRig& r) { r.device->update ([] (Sim::DeviceState& s) { s.bootloaderMode = true; }); },
          "The device was restarted unexpectedly - please start over" },
        { [] (UpdateRig& r) { r.device->update ([] (Sim::DeviceState& s) { s.firmwareVersion = 0x0283; }); },
          "The device firmware version has changed - please start over" },
        { [] (UpdateRig& r) { r.device->update ([] (Sim::DeviceState& s) { s.modelType = 16; }); },
          "The device has changed - please start over" },
    };

    for (const auto& [change, message] : changes)
    {
        UpdateRig rig;
        rig.detect();
        change (rig);
        const auto from = rig.requestCount();

        EXPECT_FALSE (rig.runPrepared());
        EXPECT_TRUE (rig.firmwareDone.called);
        EXPECT_EQ (rig.firmwareDone.message, message);
        // A device now in its bootloader answers identification with two bootloader commands.
        // Otherwise there are none.
        EXPECT_EQ (rig.bootloaderCommandsSince (from).size(), rig.device->snapshot().bootloaderMode ? 2u : 0u)
            << "nothing but the identification queries";
        EXPECT_TRUE (rig.service.requests().empty());
        EXPECT_EQ (rig.usb.openHandles(), 0) << "not held either";
    }

    // Every kind of job checks first.
    UpdateRig rig;
    rig.detect();
    rig.device->unplug();
    // A click upload gets the same check as an update, and unplugging gives the same message.
    EXPECT_FALSE (rig.runClickUpload (3, erasedClickImage()));
    EXPECT_EQ (rig.clickUploadDone.message, "The device was disconnected");
}

// "5.9" is not in the list, so it is refused. Publishing 5.4 after detect() adds a newer entry,
// yet the confirmed "5.3" is what gets installed.
TEST (FirmwareUpdate, OnlyTheVersionTheUserConfirmedIsInstalled)
{
    UpdateRig rig;
    rig.detect();
    EXPECT_FALSE (rig.runPrepared ("5.9"));
    EXPECT_EQ (rig.firmwareDone.message, "This firmware version is invalid, please select a valid version");

    // Published while the question was open: the list changed, the confirmed text did not.
    rig.service.publishSample (1, "5.4");
    EXPECT_TRUE (rig.update ("5.3")) << rig.firmwareDone.message;
    EXPECT_TRUE (rig.deviceRunsNewVersion());
}

// A package with no pages is refused after download. Since from, only one request reached the
// device, and its version word is still 0x0282.
TEST (FirmwareUpdate, APackageWithoutPagesIsRefusedBeforeTheDeviceIsTouched)
{
    UpdateRig rig;
    Sim::PackageBuilder empty;
    empty.modelType = 1;
    empty.version = 0x0284;
    rig.service.publish (1, "5.4", empty.build());
    rig.detect();
    const auto from = rig.requestCount();

    EXPECT_FALSE (rig.runPrepared ("5.4"));
    EXPECT_EQ (rig.firmwareDone.message, "The downloaded firmware '5.4' seems to be invalid, please try again and contact support");
    EXPECT_EQ (rig.requestCount() - from, 1u) << "only the identification";
    EXPECT_EQ (rig.device->snapshot().versionWord, 0x0282);
}

TEST (FirmwareUpdate, AFailedJobSendsADeviceLeftInItsBootloaderBackOnceWithoutReport)
{
    // Refused in verification: the old firmware is intact and runs again, and the user
    // reads why the job failed, also from a device that answers only through MIDI
    // (where the restart's USB probe finds nothing).
    for (const bool midiOnly : { false, true })
    {
        const auto* name = midiOnly ? "MIDI only" : "normal";
        UpdateRig rig;
        rig.device->update ([midiOnly] (Sim::DeviceState& s) { s.normalVendorInterface = ! midiOnly; });
        rig.device->addFault (fault (Kind::crcMismatch, 0x30, Stage::request, 2));
        EXPECT_FALSE (rig.update()) << name;
        EXPECT_EQ (rig.firmwareDone.message, "The firmware '5.3' seems to be invalid, please try again and contact support")
            << name;
        // Command 0x01 appears exactly once among all bootloader commands: the single restart back
        // to the old firmware.
        const auto commands = rig.bootloaderCommandsSince (0);
        EXPECT_EQ (std::count (commands.begin(), commands.end(), 0x01), 1) << name;
        EXPECT_TRUE (rig.service.reports().empty()) << name;
        // 0.55 is the last value before the failure. The restart that follows adds no progress
        // values.
        EXPECT_EQ (rig.progress.back(), 0.55) << name << ": the restart after a failure shows no progress";
        const auto state = rig.device->snapshot();
        EXPECT_FALSE (state.bootloaderMode) << name;
        EXPECT_EQ (state.firmwareVersion, 0x0282) << name;
    }

    // Cut short while programming: the version is erased, so the device stays in its
    // bootloader, where the next update finds it and completes.
    UpdateRig rig;
    // The rule makes command 0x37 time out whatever its argument. Programming stops after the
    // version is erased, so the device stays in its bootloader.
    rig.device->addFault ({ 0x37, Sim::FaultRule::anyArgument, 0, Stage::request, Kind::timeout, 0 });
    EXPECT_FALSE (rig.update());
    EXPECT_EQ (rig.firmwareDone.message, "Timed out while communicating with device, please check your USB connection"
                                         " (support info:  E=Operation timed out C=0x37)");
    EXPECT_TRUE (rig.device->snapshot().bootloaderMode);

    rig.device->clearFaults();
    // Detection now reports a bootloader with no valid firmware version. From there a prepared
    // update completes.
    const auto info = rig.detect();
    EXPECT_TRUE (info.inBootloader);
    EXPECT_FALSE (info.firmwareVersion.isValid());
    EXPECT_TRUE (rig.runPrepared()) << rig.firmwareDone.message;
    EXPECT_TRUE (rig.deviceRunsNewVersion());
}

TEST (FirmwareUpdate, AStopRequestEndsTheJobSilentlyAndLeavesTheDeviceInItsBootloader)
{
    UpdateRig rig;
    // The waiter calls requestStop on the runner from inside the job, so the stop arrives while
    // the job is running.
    ScriptedWaiter stopper (rig.bus.getClock(), 3, [&rig] { rig.runner->requestStop(); });
    rig.useWaiter (&stopper);
    rig.detect();

    EXPECT_FALSE (rig.runPrepared());
    EXPECT_TRUE (rig.firmwareDone.called);
    EXPECT_EQ (rig.firmwareDone.message, "");
    // The job ends silently with an empty message. The session does not stay in bootloader mode,
    // no bootloader command is sent, and no handle stays open.
    EXPECT_NE (rig.session.mode(), ConnectionMode::Bootloader);
    EXPECT_TRUE (rig.bootloaderCommandsSince (0).empty()) << "not even the restart after a failure";
    EXPECT_EQ (rig.usb.openHandles(), 0);
    // Advancing the clock two seconds shows that nothing left pending takes the device out of its
    // bootloader later.
    rig.bus.getClock().advance (std::chrono::seconds (2));
    EXPECT_TRUE (rig.device->snapshot().bootloaderMode);

    // The same runner's next job starts with no stop request: it completes.
    EXPECT_TRUE (rig.update()) << rig.firmwareDone.message;
    EXPECT_TRUE (rig.deviceRunsNewVersion());
}
