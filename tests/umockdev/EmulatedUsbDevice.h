#pragma once

#include "UsbDescriptors.h"

#include <umockdev.h>

#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace Korvane::Test
{
/** How one emulated device shows itself on bus 1. */
struct DeviceSetup
{
    std::uint16_t vendorId = 0x28E9;
    std::uint16_t productId = 0xA1E4;
    int deviceNumber = 2;                        // /dev/bus/usb/001/NNN, sysfs 1-(NNN-1)
    std::vector<ConfigurationLayout> configurations { normalModeConfiguration() };
    int activeConfiguration = 1;                 // 0: unconfigured
    std::set<int> driverInterfaces;              // interfaces a kernel driver holds
};

/** One bulk transfer that reached the device from the host. */
struct ReceivedTransfer
{
    std::uint8_t endpoint = 0;
    std::vector<std::uint8_t> bytes;
};

/** What the device does after a request on its OUT endpoint. */
struct Answer
{
    std::vector<std::uint8_t> bytes;             // the reply the next IN transfer receives
    bool vanishWhileAnswering = false;           // leaves the bus while the host waits for the reply
};

/** A USB device in an umockdev testbed: its sysfs entry (ids, descriptors, bus and
    device number, active configuration) and its /dev/bus/usb node, whose usbfs ioctls
    are answered here as the kernel answers them: claims, configuration changes
    (refused with EBUSY while any interface is claimed), bulk URBs submitted and reaped,
    cancelled URBs, and ENODEV once the device is gone.

    The handler runs on umockdev's worker thread; everything it shares with the test
    is guarded by one mutex. */
class EmulatedUsbDevice
{
public:
    EmulatedUsbDevice (UMockdevTestbed* testbed, DeviceSetup setup);
    ~EmulatedUsbDevice();

    /** Every request on the OUT endpoint releases the next answer, in order. */
    void queueAnswer (Answer answer);

    std::vector<ReceivedTransfer> received() const;
    /** The state-changing usbfs requests in order: "setconfig N", "claim N", "release N",
        and "unhandled R" for any request this device does not know. */
    std::vector<std::string> controlRequests() const;
    int activeConfiguration() const;

    /** Takes every permission off the device node, as without a udev rule for the user. */
    void denyAccess();
    /** The kernel's add uevent for the device, as when it was just plugged in (the
        device itself is on the bus from construction on). */
    void announceArrival();
    /** Unplugs the device: the kernel's remove uevent, its sysfs entry and node vanish,
        and open file descriptors get ENODEV from then on. */
    void unplug();

    std::string nodePath() const;

private:
    struct Urb
    {
        UMockdevIoctlData* urb = nullptr;        // the client's struct usbdevfs_urb
        UMockdevIoctlData* buffer = nullptr;     // its data buffer
        std::uint8_t endpoint = 0;
    };

    static gboolean onIoctl (UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
    static void onClientVanished (UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);

    bool handle (UMockdevIoctlClient* client);
    void reportCapabilities (UMockdevIoctlClient* client);
    void claim (UMockdevIoctlClient* client, unsigned int interfaceNumber);
    void release (UMockdevIoctlClient* client, unsigned int interfaceNumber);
    void setConfiguration (UMockdevIoctlClient* client, int value);
    void submit (UMockdevIoctlClient* client);
    void reap (UMockdevIoctlClient* client);
    void discard (UMockdevIoctlClient* client);

    void complete (Urb urb, int status, const std::vector<std::uint8_t>& data);
    void answerWaitingReads();
    void dropUrbs();
    void leaveBus();
    bool isInterfaceClaimed (int interfaceNumber) const;
    const ConfigurationLayout* findConfiguration (int value) const;
    bool hasEndpoint (std::uint8_t endpoint) const;
    void writeActiveConfiguration();

    UMockdevTestbed* testbed;
    UMockdevIoctlBase* handler;
    const DeviceSetup setup;
    const std::string sysPath;

    mutable std::mutex lock;
    int active;
    bool gone = false;
    std::map<UMockdevIoctlClient*, std::set<int>> claims;
    std::deque<Answer> answers;                  // not yet released by a request
    std::deque<Answer> released;                 // released, waiting for an IN transfer
    std::deque<Urb> waitingReads;
    std::deque<Urb> completed;
    std::vector<ReceivedTransfer> receivedTransfers;
    std::vector<std::string> requests;
};
} // namespace Korvane::Test
