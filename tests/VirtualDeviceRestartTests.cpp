// The virtual device's restarts, seen through the links as the tool sees them.
#include "VirtualRig.h"

#include "device/BootloaderLink.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;

TEST (VirtualDeviceRestart, CommandThirtyOneAcknowledgesThenComesBackAsBootloader)
{
    UsbRig rig;
    auto device = rig.attachNormal (16, 0x0285);
    // A 60-second restart keeps the device off the bus for every check below, until
    // finishRestartNow ends the restart at once.
    device->update ([] (Sim::DeviceState& s) { s.restartDelayMs = 60000; });
    UsbLink normal (rig.usb);
    BootloaderLink bootloader (rig.usb);

    // The device acknowledges 0x31 before it leaves the bus.
    ASSERT_TRUE (normal.sendCommand (0x31));

    // Away for a while: neither interface is on the bus.
    int model = 0;
    juce::uint16 version = 0;
    // While the device is restarting, neither the normal link nor the bootloader link can reach
    // it.
    EXPECT_FALSE (normal.identify (model, version));
    EXPECT_FALSE (normal.isConnected());
    EXPECT_EQ (bootloader.reconnect(), LinkResult::NotConnected);

    device->finishRestartNow();
    ASSERT_EQ (bootloader.reconnect(), LinkResult::Ok);
    juce::uint16 value = 0;
    // The bootloader reports the firmware version that was given when the device was attached.
    EXPECT_EQ (bootloader.queryValue (0x11, value), LinkResult::Ok);
    EXPECT_EQ (value, 0x0285);
    // Once back in bootloader mode, the device no longer matches the normal link.
    EXPECT_EQ (normal.open(), usbErrorNoDevice);
}

TEST (VirtualDeviceRestart, RestartToNormalFirmwareRunsTheStoredVersion)
{
    // The first case expects the version written with 0x27; the second has the device return with
    // its own version instead.
    const std::tuple<std::optional<juce::uint16>, juce::uint16> cases[] = {
        { std::nullopt, 0x0286 }, // the version written by 0x27
        { 0x0281, 0x0281 },       // a device that comes back with another version
    };

    for (auto [override, expected] : cases)
    {
        UsbRig rig;
        auto device = rig.attachBootloader (1, 0x0285);
        // The binding is copied into a named capture because structured bindings cannot be
        // captured directly before C++20.
        device->update ([override = override] (Sim::DeviceState& s)
        {
            // A zero delay lets the device return from a restart immediately.
            s.restartDelayMs = 0;
            s.versionAfterRestart = override;
        });
        BootloaderLink bootloader (rig.usb);
        ASSERT_EQ (bootloader.reconnect(), LinkResult::Ok);

        juce::uint32 reply = 0;
        EXPECT_EQ (bootloader.exchangeCommand (0x21, reply), LinkResult::Ok);
        // After 0x21 the device's version word reads 0xFFFF, before 0x27 writes a new one.
        EXPECT_EQ (device->snapshot().versionWord, 0xFFFF);
        EXPECT_EQ (bootloader.exchangeValue (0x27, 0x0286, reply), LinkResult::Ok);
        EXPECT_EQ (bootloader.exchangeCommand (0x01, reply), LinkResult::Ok);
        // 0x01 is acknowledged with 0xC0, and the device restarts into normal firmware.
        EXPECT_EQ (reply, 0xC0u);

        UsbLink normal (rig.usb);
        int model = 0;
        juce::uint16 version = 0;
        ASSERT_TRUE (normal.identify (model, version));
        EXPECT_EQ (version, expected);
        // The device now runs normal firmware, so the bootloader link no longer finds it.
        EXPECT_EQ (bootloader.reconnect(), LinkResult::NotConnected);
    }
}

TEST (VirtualDeviceRestart, ADeviceThatNeverComesBackStaysAway)
{
    UsbRig rig;
    auto device = rig.attachNormal();
    device->update ([] (Sim::DeviceState& s)
    {
        s.restartDelayMs = 0;
        s.comesBackAfterRestart = false;
    });
    UsbLink normal (rig.usb);
    BootloaderLink bootloader (rig.usb);

    // The command is still acknowledged even though the device never returns.
    ASSERT_TRUE (normal.sendCommand (0x31));
    EXPECT_EQ (bootloader.reconnect(), LinkResult::NotConnected);
    EXPECT_FALSE (normal.reconnect());
}

TEST (VirtualDeviceRestart, ProgrammedPagesKeepTheirPageWordAndData)
{
    UsbRig rig;
    auto device = rig.attachBootloader();
    BootloaderLink link (rig.usb);
    ASSERT_EQ (link.reconnect(), LinkResult::Ok);

    std::array<juce::uint32, 256> page {};
    page.fill (0xA5A5A5A5u);
    juce::uint32 reply = 0;

    for (int k = 0; k < 17; ++k)
        ASSERT_EQ (link.exchangeChunk (0x70 + k, page.data() + 15 * k, reply), LinkResult::Ok);

    // 0x81 sends the last word, number 255.
    ASSERT_EQ (link.exchangeChunk (0x81, page.data() + 255, reply), LinkResult::Ok);
    ASSERT_EQ (link.exchangeValue (0x37, 0x80000010u, reply), LinkResult::Ok);
    ASSERT_EQ (link.exchangeValue (0x20, 17, reply), LinkResult::Ok);

    const auto state = device->snapshot();
    // The page is stored once under key 16, with the page word sent by 0x37 and all 256 words
    // intact, while only page 17 is recorded as erased.
    ASSERT_EQ (state.flash.count (16), 1u);
    EXPECT_EQ (state.flash.at (16).pageWord, 0x80000010u);
    EXPECT_EQ (state.flash.at (16).words, page);
    EXPECT_EQ (state.erasedPages, std::set<int> { 17 });
}
