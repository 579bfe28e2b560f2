// The real libusb path (LibusbBackend) against USB devices that umockdev emulates in
// sysfs and /dev/bus/usb; runs under umockdev-wrapper.

#include "EmulatedUsbDevice.h"

#include "device/BootloaderLink.h"
#include "device/LibusbBackend.h"
#include "device/UsbListWatcher.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Each test gets a new umockdev testbed, with the devices in it owned by the fixture.
struct LibusbUmockdevTest : ::testing::Test
{
    void SetUp() override
    {
        // Without the wrapper's preload, libusb would see the host's real sysfs and /dev instead
        // of the testbed.
        ASSERT_TRUE (umockdev_in_mock_environment()) << "run this binary under umockdev-wrapper";
    }

    ~LibusbUmockdevTest() override
    {
        // The devices go first: each one holds the testbed pointer and takes its handler off it on
        // destruction.
        devices.clear();
        g_object_unref (testbed);
    }

    /** A new, empty testbed for the next case of a table; no link may be alive. */
    void freshTestbed()
    {
        // Same order as the destructor. The previous case's devices and recorded requests are
        // gone, and device numbers can be reused.
        devices.clear();
        g_object_unref (testbed);
        testbed = umockdev_testbed_new();
    }

    EmulatedUsbDevice& add (DeviceSetup setup)
    {
        devices.push_back (std::make_unique<EmulatedUsbDevice> (testbed, std::move (setup)));
        return *devices.back();
    }

    // The kernel drivers hold audio interfaces 0 to 3, so only vendor interface 4 can be claimed.
    EmulatedUsbDevice& addNormal() { return add ({ 0x28E9, 0xA1E4, 2, { normalModeConfiguration() }, 1, { 0, 1, 2, 3 } }); }
    // Node 003. No driver holds its vendor interface 0.
    EmulatedUsbDevice& addBootloader() { return add ({ 0x28E9, 0x57B0, 3, { bootloaderConfiguration() }, 1, {} }); }

    UMockdevTestbed* testbed = umockdev_testbed_new();
    std::vector<std::unique_ptr<EmulatedUsbDevice>> devices;
    LibusbBackend usb;
};

/** libusb's default context for as long as it lives, as the links hold it. */
struct LibusbSession
{
    // result keeps init's return, and exit is called only when init returned 0.
    explicit LibusbSession (UsbBackend& backend) : usb (backend), result (backend.init()) {}
    ~LibusbSession()
    {
        if (result == 0)
            usb.exit();
    }

    UsbBackend& usb;
    const int result;
};

/** Runs the calling thread without root's override of file permissions, as a user
    without a udev rule for the device (capabilities are per thread on Linux). */
struct WithoutPermissionOverride
{
    WithoutPermissionOverride()
    {
        // If the capabilities cannot be read, nothing is changed and the destructor restores
        // nothing.
        if (syscall (SYS_capget, &header, saved) != 0)
            return;

        __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
        // Only the effective set of the first word (capabilities 0 to 31) loses the two overrides.
        // The permitted set stays, so the destructor can raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // The destructor restores only if this call succeeded.
        changed = syscall (SYS_capset, &header, reduced) == 0;
    }

    ~WithoutPermissionOverride()
    {
        if (changed)
            syscall (SYS_capset, &header, saved);
    }

    // Version 3 uses two data words, and pid 0 means the calling thread.
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
    bool changed = false;
};

// Yields each interface's class followed by its endpoints, e.g. {0xFF, 0x01, 0x81} for the
// bootloader layout.
Bytes configurationLayout (const UsbConfigDescriptor& config)
{
    // Flattened: per interface its class, then its endpoints, for a readable comparison.
    Bytes flat;

    for (const auto& alternates : config.interfaces)
        for (const auto& alt : alternates)
        {
            flat.push_back (alt.interfaceClass);
            flat.insert (flat.end(), alt.endpointAddresses.begin(), alt.endpointAddresses.end());
        }

    return flat;
}

Bytes withAck (Bytes payload)
{
    // Prepends the four bytes 0x10 0 0 0, e.g. {0x85, 0x02} becomes {0x10, 0, 0, 0, 0x85, 0x02}.
    payload.insert (payload.begin(), { 0x10, 0, 0, 0 });
    return payload;
}

std::vector<Bytes> payloads (const std::vector<ReceivedTransfer>& transfers, std::uint8_t endpoint)
{
    std::vector<Bytes> result;

    for (const auto& transfer : transfers)
    {
        // Every transfer must have gone to the given endpoint. The payloads are kept in arrival
        // order either way.
        EXPECT_EQ (transfer.endpoint, endpoint);
        result.push_back (transfer.bytes);
    }

    return result;
}
} // namespace

TEST_F (LibusbUmockdevTest, DevicesEnumerateWithIdsAndActiveConfigurationFromTheirDescriptors)
{
    addNormal();
    addBootloader();
    // Same product id as the metronome but another vendor id, so only the vendor check can tell
    // them apart.
    add ({ 0x1209, 0xA1E4, 4, { normalModeConfiguration() }, 1, {} }); // another maker, same product id

    LibusbSession session (usb);
    ASSERT_EQ (session.result, 0);
    std::vector<UsbDevice*> list;
    // Listing includes every device, whatever its vendor.
    ASSERT_EQ (usb.getDeviceList (list), 3);

    std::map<std::pair<int, int>, Bytes> found;

    for (auto* device : list)
    {
        UsbDeviceDescriptor descriptor;
        UsbConfigDescriptor config;
        ASSERT_EQ (usb.getDeviceDescriptor (device, descriptor), 0);
        ASSERT_EQ (usb.getActiveConfigDescriptor (device, config), 0);
        found[{ descriptor.idVendor, descriptor.idProduct }] = configurationLayout (config);
    }

    usb.freeDeviceList (list);

    // Four audio interfaces (class 0x01, endpoint 0x84), then the vendor interface 0xFF with 0x03
    // and 0x83.
    const Bytes normal { 0x01, 0x84, 0x01, 0x84, 0x01, 0x84, 0x01, 0x84, 0xFF, 0x03, 0x83 };
    const std::map<std::pair<int, int>, Bytes> expected {
        { { 0x28E9, 0xA1E4 }, normal },
        { { 0x28E9, 0x57B0 }, { 0xFF, 0x01, 0x81 } },
        { { 0x1209, 0xA1E4 }, normal },
    };
    EXPECT_EQ (found, expected);

    // Each link counts only the metronome whose vendor interface it speaks to.
    UsbLink link (usb);
    BootloaderLink bootloader (usb);
    // Each count is 1 out of three devices, so the 0x1209 device is counted by neither link.
    EXPECT_EQ (link.rescan(), 0);
    EXPECT_EQ (link.getDeviceCount(), 1);
    EXPECT_EQ (bootloader.rescan(), 0);
    EXPECT_EQ (bootloader.getDeviceCount(), 1);
}

// The order Linux accepts: select a configuration while nothing is claimed, then claim.
TEST_F (LibusbUmockdevTest, ConfigurationIsSelectedBeforeClaimingAndRefusedWhileClaimed)
{
    // Active configuration 0 means unconfigured.
    auto& device = add ({ 0x28E9, 0x57B0, 3, { bootloaderConfiguration() }, 0, {} }); // unconfigured
    LibusbSession session (usb);
    std::vector<UsbDevice*> list;
    ASSERT_EQ (usb.getDeviceList (list), 1);

    UsbHandle* handle = nullptr;
    ASSERT_EQ (usb.open (list[0], handle), 0);
    usb.freeDeviceList (list);

    int configuration = -1;
    EXPECT_EQ (usb.getConfiguration (handle, configuration), 0);
    EXPECT_EQ (configuration, 0);
    // The claim still reaches the device, which records "claim 0" and refuses it.
    EXPECT_EQ (usb.claimInterface (handle, 0), usbErrorNotFound); // no interfaces without a configuration
    // The layout has no configuration 2, yet the request is recorded.
    EXPECT_EQ (usb.setConfiguration (handle, 2), usbErrorNotFound);
    EXPECT_EQ (usb.setConfiguration (handle, 1), 0);
    EXPECT_EQ (usb.getConfiguration (handle, configuration), 0);
    EXPECT_EQ (configuration, 1);
    EXPECT_EQ (usb.claimInterface (handle, 0), 0);
    // Refused with EBUSY while interface 0 is claimed, even though 1 is already active.
    EXPECT_EQ (usb.setConfiguration (handle, 1), usbErrorBusy);
    EXPECT_EQ (usb.releaseInterface (handle, 0), 0);
    EXPECT_EQ (usb.setConfiguration (handle, 1), 0);
    usb.close (handle);

    // Refused requests are recorded too, so this is every request libusb sent, in order.
    const std::vector<std::string> expected { "claim 0", "setconfig 2", "setconfig 1", "claim 0",
                                              "setconfig 1", "release 0", "setconfig 1" };
    EXPECT_EQ (device.controlRequests(), expected);
}

TEST_F (LibusbUmockdevTest, LinksClaimTheirInterfaceAndSelectConfigurationOneOnlyWhenAnotherIsActive)
{
    struct Case
    {
        const char* name;
        DeviceSetup setup;
        bool bootloader;
        std::vector<std::string> expected;
    };

    // A second configuration with the same vendor interface, so the link still matches it.
    const auto bootloaderTwo = bootloaderConfiguration (2);
    // Each case names its device setup, which link type speaks to it, and the requests that link
    // must send.
    const Case cases[] = {
        // The audio driver holds interfaces 0-3: any configuration change would be refused.
        { "normal", { 0x28E9, 0xA1E4, 2, { normalModeConfiguration() }, 1, { 0, 1, 2, 3 } }, false,
          { "claim 4", "release 4" } },
        // Selecting the active configuration again would reset the device.
        { "bootloader in 1", { 0x28E9, 0x57B0, 3, { bootloaderConfiguration() }, 1, {} }, true,
          { "claim 0", "release 0" } },
        { "bootloader in 2", { 0x28E9, 0x57A0, 4, { bootloaderConfiguration(), bootloaderTwo }, 2, {} }, true,
          { "setconfig 1", "claim 0", "release 0" } },
    };

    // A fresh testbed per case, so each device's recorded requests hold only that case's link.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshTestbed();
        auto& device = add (c.setup);
        {
            if (c.bootloader)
            {
                BootloaderLink link (usb);
                EXPECT_EQ (link.reconnect(), LinkResult::Ok);
                link.close();
            }
            else
            {
                UsbLink link (usb);
                EXPECT_TRUE (link.reconnect());
                link.close();
            }
        }
        // Normal and "bootloader in 1" send no setconfig. "bootloader in 2" switches to 1 before
        // claiming.
        EXPECT_EQ (device.controlRequests(), c.expected);
        // Every case ends in configuration 1.
        EXPECT_EQ (device.activeConfiguration(), 1);
    }
}

TEST_F (LibusbUmockdevTest, BulkRequestsAndRepliesRoundTripThroughUsbfs)
{
    auto& normal = addNormal();
    auto& bootloaderDevice = addBootloader();
    const Bytes page { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFE, 0xFF };
    // queueAnswer releases answers one per request on OUT endpoint 0x03. The first answer serves
    // identify, the second serves readBlock.
    normal.queueAnswer ({ withAck ({ 0x10, 0x00, 0x85, 0x02 }) });
    normal.queueAnswer ({ withAck (page) });
    // The bootloader answer has no ack prefix.
    bootloaderDevice.queueAnswer ({ { 0x10, 0x00, 0xEF, 0xFF } });

    UsbLink link (usb);
    int model = 0;
    juce::uint16 version = 0;
    ASSERT_TRUE (link.identify (model, version));
    EXPECT_EQ (model, 16);
    EXPECT_EQ (version, 0x0285);

    juce::uint8 read[16] {};
    ASSERT_TRUE (link.readBlock (3, read));
    EXPECT_EQ (Bytes (read, read + 16), page);
    // identify sent 0x20 0 0 0, and readBlock (3) sent 0x40 with the block number.
    EXPECT_EQ (payloads (normal.received(), 0x03), (std::vector<Bytes> { { 0x20, 0, 0, 0 }, { 0x40, 3, 0, 0 } }));

    BootloaderLink bootloader (usb);
    ASSERT_EQ (bootloader.reconnect(), LinkResult::Ok);
    juce::uint16 value = 0;
    EXPECT_EQ (bootloader.queryValue (0x10, value), LinkResult::Ok);
    EXPECT_EQ (value, 0x10);
    // The request goes out framed as 0xA5, command 0x10, 0x5A, 0xEF on endpoint 0x01.
    EXPECT_EQ (payloads (bootloaderDevice.received(), 0x01), (std::vector<Bytes> { { 0xA5, 0x10, 0x5A, 0xEF } }));
    // R shows the four reply bytes 0x10 0x00 0xEF 0xFF read little-endian: 0xffef0010.
    EXPECT_EQ (bootloader.supportInfo(), " C=0x10 R=0xffef0010");
}

TEST_F (LibusbUmockdevTest, ShortAndMissingRepliesFailTheExchangeAndKeepTheLinkOpen)
{
    struct Case
    {
        const char* name;
        std::vector<Answer> answers;
        int result;
    };

    // "short reply" gives the ack plus two bytes where sixteen are read. "no reply" queues
    // nothing.
    const Case cases[] = {
        { "short reply", { { { 0x10, 0, 0, 0, 1, 2 } } }, usbErrorOther },
        // libusb cancels the waiting IN transfer after 1000 ms (DISCARDURB, reaped as ENOENT).
        { "no reply", {}, usbErrorTimeout },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshTestbed();
        auto& device = addNormal();

        for (const auto& answer : c.answers)
            device.queueAnswer (answer);

        UsbLink link (usb);
        juce::uint8 read[16] {};
        EXPECT_FALSE (link.readBlock (5, read));
        EXPECT_EQ (link.getLastResult(), c.result);
        EXPECT_TRUE (link.isOpen());
        // The request reached the device exactly once in both cases.
        EXPECT_EQ (payloads (device.received(), 0x03), (std::vector<Bytes> { { 0x40, 5, 0, 0 } }));

        // The next exchange works: nothing of the failed one is left in flight.
        device.queueAnswer ({ { 0x10, 0, 0, 0 } });
        // The answer is queued only now, so it can serve only this new request.
        EXPECT_TRUE (link.sendCommand (0x10));
    }
}

TEST_F (LibusbUmockdevTest, NodeWithoutPermissionGivesAccessDenied)
{
    addNormal().denyAccess();
    addBootloader().denyAccess();
    // Capabilities are per thread, so the libusb calls below must run on this thread.
    WithoutPermissionOverride userRights;

    UsbLink link (usb);
    // Opening the node fails, yet the device still counts: listing reads sysfs, not the node.
    EXPECT_EQ (link.open(), usbErrorAccess);
    EXPECT_FALSE (link.isOpen());
    EXPECT_EQ (link.getDeviceCount(), 1);

    BootloaderLink bootloader (usb);
    EXPECT_EQ (bootloader.reconnect(), LinkResult::Failed);
    // The error text from libusb reaches the support info.
    EXPECT_EQ (bootloader.supportInfo(), " E=Access denied (insufficient permissions)");
}

TEST_F (LibusbUmockdevTest, UnpluggedDeviceFailsTheNextTransferAsNoDevice)
{
    struct Case
    {
        const char* name;
        bool whileAnswering;
    };

    // Either the device leaves before identify, or it leaves while identify waits for its reply.
    for (const auto& c : { Case { "between exchanges", false }, Case { "while the reply is awaited", true } })
    {
        SCOPED_TRACE (c.name);
        freshTestbed();
        auto& device = addNormal();
        UsbLink link (usb);
        ASSERT_TRUE (link.reconnect());

        if (c.whileAnswering)
            device.queueAnswer ({ {}, true });
        else
            device.unplug();

        int model = 0;
        juce::uint16 version = 0;
        EXPECT_FALSE (link.identify (model, version));
        // Both cases fail as no device, and the link closes itself.
        EXPECT_EQ (link.getLastResult(), usbErrorNoDevice);
        EXPECT_FALSE (link.isOpen());
        EXPECT_FALSE (link.isConnected());

        // Gives the kernel's remove uevent in this case too, before the checks below.
        if (c.whileAnswering)
            device.unplug();

        // The kernel's remove event reached libusb: nothing is left to reopen.
        EXPECT_EQ (link.open(), usbErrorNoDevice);
        // The remove event took the device out of libusb's list.
        EXPECT_EQ (link.getDeviceCount(), 0);
    }
}

// What reaches libusb's hotplug callbacks from the kernel's uevents. umockdev sends the
// uevents to libusb's udev monitor; each change must wake the subscriber at least once
// (libusb may tell it twice), and another vendor's device must not.
TEST_F (LibusbUmockdevTest, HotplugEventsTellOfTheVendorsArrivalsAndDepartures)
{
    // Read here while the subscription's callback increments it.
    std::atomic<int> events { 0 };
    const auto waitForEvents = [&] (int atLeast)
    {
        // Polls at most 500 times at 10 ms, so about five seconds.
        for (int i = 0; i < 500 && events.load() < atLeast; ++i)
            juce::Thread::sleep (10);

        return events.load();
    };

    auto subscription = usb.subscribeToDeviceChanges ([&] { ++events; });
    ASSERT_NE (subscription, nullptr);
    // The backend must hand out libusb's own hotplug subscription here, not the polling list
    // watcher.
    ASSERT_EQ (dynamic_cast<UsbListWatcher*> (subscription.get()), nullptr) << "libusb's hotplug, not the list watcher";

    auto& other = add ({ 0x1234, 0x5678, 4, { normalModeConfiguration() }, 1, {} });
    other.announceArrival();
    // An absent event cannot be waited for, so a fixed 300 ms must do.
    juce::Thread::sleep (300);
    EXPECT_EQ (events.load(), 0) << "another vendor's device";

    auto& device = addNormal();
    device.announceArrival();
    // This may be 2 if libusb reports the arrival twice, so the departure is checked against it.
    const auto afterArrival = waitForEvents (1);
    EXPECT_GE (afterArrival, 1) << "arrival";

    device.unplug();
    EXPECT_GT (waitForEvents (afterArrival + 1), afterArrival) << "departure";

    // Ends the subscription before the next arrival.
    subscription.reset();
    const auto afterEnd = events.load();
    addBootloader().announceArrival();
    juce::Thread::sleep (300);
    EXPECT_EQ (events.load(), afterEnd) << "no call after the subscription ended";
}
