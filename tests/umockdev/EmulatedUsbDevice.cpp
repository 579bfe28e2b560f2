/*
 * Emulates a USB device under umockdev. The constructor attaches an ioctl handler to the device
 * node and then adds the device's udev record with its descriptors. Each usbfs ioctl reaches
 * handle, which takes the lock and passes it on to claim, release, configuration, submit, reap or
 * discard code. An OUT URB is logged and releases one queued answer; an IN URB waits in
 * waitingReads until a released answer completes it. Completed URBs stay in completed until
 * reaped. unplug marks the device gone, drops every claim and kills waiting reads. Tests read back
 * transfers, the request log and the active configuration under the same lock.
 */
#include "EmulatedUsbDevice.h"

#include <gtest/gtest.h>

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace Korvane::Test
{
namespace
{
    // What a current kernel offers; libusb then sends each of our transfers as one URB.
    constexpr std::uint32_t capabilities = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION
                                         | USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;

    std::string threeDigits (int number)
    {
        const auto text = std::to_string (number);
        // Pads to three digits: 7 gives "007", while 1234 stays "1234".
        return std::string (3 - std::min<size_t> (3, text.size()), '0') + text;
    }

    // As sysfs shows ids (and udev rules match them): four lower-case hex digits.
    std::string hexId (std::uint16_t id)
    {
        char text[8];
        // For example, 0x0abc gives "0abc".
        std::snprintf (text, sizeof (text), "%04x", id);
        return text;
    }

    /** The value an ioctl's pointer argument points to, read from the client. */
    template <typename T>
    T readArgument (UMockdevIoctlClient* client)
    {
        // When the pointer cannot be resolved, the zero-initialised value is returned, so a claim
        // would name interface 0.
        T value {};

        if (auto* data = umockdev_ioctl_data_resolve (umockdev_ioctl_client_get_arg (client), 0, sizeof (T), nullptr))
        {
            std::memcpy (&value, data->data, sizeof (T));
            g_object_unref (data);
        }

        return value;
    }

    void finish (UMockdevIoctlClient* client, int errorNumber)
    {
        // umockdev reports -1 with the error number on failure and 0 on success.
        umockdev_ioctl_client_complete (client, errorNumber == 0 ? 0 : -1, errorNumber);
    }

    usbdevfs_urb& urbOf (UMockdevIoctlData* data) { return *reinterpret_cast<usbdevfs_urb*> (data->data); }
} // namespace

// The sysfs path uses the device number less one: number 3 gives "/sys/devices/usb1/1-2".
EmulatedUsbDevice::EmulatedUsbDevice (UMockdevTestbed* bed, DeviceSetup deviceSetup)
    : testbed (bed),
      handler (umockdev_ioctl_base_new()),
      setup (std::move (deviceSetup)),
      sysPath ("/sys/devices/usb1/1-" + std::to_string (setup.deviceNumber - 1)),
      active (setup.activeConfiguration)
{
    // Both signals carry this object as user data; the destructor disconnects them by that
    // pointer.
    g_signal_connect (handler, "handle-ioctl", G_CALLBACK (onIoctl), this);
    g_signal_connect (handler, "client-vanished", G_CALLBACK (onClientVanished), this);

    // Attached before the node appears, so that no open can miss the handler.
    EXPECT_TRUE (umockdev_testbed_attach_ioctl (testbed, nodePath().c_str(), handler, nullptr));

    const auto number = threeDigits (setup.deviceNumber);
    // In the record, "\\n" writes an escaped newline where sysfs values end in one. An
    // unconfigured device, 0, gets an empty value.
    const auto configuration = active > 0 ? std::to_string (active) + "\\n" : std::string();
    // substr (4) drops "/sys" from the path, as the P: line wants it.
    const auto description = "P: " + sysPath.substr (4) + "\n"
                           + "N: bus/usb/001/" + number + "\n"
                           + "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
                           + "E: BUSNUM=001\nE: DEVNUM=" + number + "\n"
                           + "E: DEVNAME=" + nodePath() + "\n"
                           + "A: busnum=1\\n\n"
                           + "A: devnum=" + std::to_string (setup.deviceNumber) + "\\n\n"
                           + "A: speed=480\\n\n"
                           + "A: idVendor=" + hexId (setup.vendorId) + "\\n\n"
                           + "A: idProduct=" + hexId (setup.productId) + "\\n\n"
                           + "A: bConfigurationValue=" + configuration + "\n"
                           + "H: descriptors="
                           + toHex (descriptorBytes (setup.vendorId, setup.productId, setup.configurations)) + "\n";

    GError* error = nullptr;

    if (! umockdev_testbed_add_from_string (testbed, description.c_str(), &error))
    {
        // The failure goes to the running test instead of ending the process.
        ADD_FAILURE() << "umockdev refused the device: " << error->message;
        g_error_free (error);
    }
}

EmulatedUsbDevice::~EmulatedUsbDevice()
{
    // Detached first, so no ioctl arrives while the handlers are being disconnected and the URBs
    // dropped.
    umockdev_testbed_detach_ioctl (testbed, nodePath().c_str(), nullptr);
    g_signal_handlers_disconnect_by_data (handler, this);
    dropUrbs();
    g_object_unref (handler);
}

void EmulatedUsbDevice::dropUrbs()
{
    // Each queued URB holds one reference to its URB data and one to its buffer; both are released
    // here.
    for (auto* queue : { &waitingReads, &completed })
    {
        for (auto& urb : *queue)
        {
            g_object_unref (urb.buffer);
            g_object_unref (urb.urb);
        }

        queue->clear();
    }
}

std::string EmulatedUsbDevice::nodePath() const { return "/dev/bus/usb/001/" + threeDigits (setup.deviceNumber); }

void EmulatedUsbDevice::queueAnswer (Answer answer)
{
    // handle takes the same lock, so answers can be queued while ioctls arrive.
    std::lock_guard<std::mutex> guard (lock);
    answers.push_back (std::move (answer));
}

std::vector<ReceivedTransfer> EmulatedUsbDevice::received() const
{
    std::lock_guard<std::mutex> guard (lock);
    return receivedTransfers;
}

std::vector<std::string> EmulatedUsbDevice::controlRequests() const
{
    std::lock_guard<std::mutex> guard (lock);
    return requests;
}

int EmulatedUsbDevice::activeConfiguration() const
{
    std::lock_guard<std::mutex> guard (lock);
    return active;
}

void EmulatedUsbDevice::denyAccess()
{
    auto* root = umockdev_testbed_get_root_dir (testbed);
    EXPECT_EQ (::chmod ((std::string (root) + nodePath()).c_str(), 0), 0);
    g_free (root);
}

void EmulatedUsbDevice::announceArrival()
{
    umockdev_testbed_uevent (testbed, sysPath.c_str(), "add");
}

void EmulatedUsbDevice::unplug()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        // leaveBus changes shared state and must hold the lock; the uevent and the removal below
        // need no lock.
        leaveBus();
    }

    // The uevent is built from the sysfs entry, so it goes out before the entry goes.
    umockdev_testbed_uevent (testbed, sysPath.c_str(), "remove");
    umockdev_testbed_remove_device (testbed, sysPath.c_str());
}

gboolean EmulatedUsbDevice::onIoctl (UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    return static_cast<EmulatedUsbDevice*> (self)->handle (client) ? TRUE : FALSE;
}

// Closing the node releases its interfaces and kills its URBs, as the kernel does.
void EmulatedUsbDevice::onClientVanished (UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    // When a file is closed, its own claims go, but both URB queues are emptied for every client.
    auto& device = *static_cast<EmulatedUsbDevice*> (self);
    std::lock_guard<std::mutex> guard (device.lock);
    device.claims.erase (client);
    device.dropUrbs();
}

bool EmulatedUsbDevice::handle (UMockdevIoctlClient* client)
{
    const auto request = umockdev_ioctl_client_get_request (client);
    // The lock is held for the whole ioctl, so the queues and claims change one request at a time.
    std::lock_guard<std::mutex> guard (lock);

    // A disconnected device answers nothing but the reaping of its killed URBs.
    if (gone && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_REAPURB)
    {
        // Reaping stays allowed so killed URBs can still be collected.
        finish (client, ENODEV);
        return true;
    }

    switch (request)
    {
        case USBDEVFS_GET_CAPABILITIES: reportCapabilities (client); return true;
        // A claim or release argument that cannot be read acts as interface 0.
        case USBDEVFS_CLAIMINTERFACE:   claim (client, readArgument<unsigned int> (client)); return true;
        case USBDEVFS_RELEASEINTERFACE: release (client, readArgument<unsigned int> (client)); return true;
        case USBDEVFS_SETCONFIGURATION: setConfiguration (client, readArgument<int> (client)); return true;
        case USBDEVFS_SUBMITURB:        submit (client); return true;
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:    reap (client); return true;
        case USBDEVFS_DISCARDURB:       discard (client); return true;
        default:
            // Logged so a test can see which request the emulation does not handle.
            requests.push_back ("unhandled " + std::to_string (request));
            return false; // umockdev answers ENOTTY
    }
}

void EmulatedUsbDevice::reportCapabilities (UMockdevIoctlClient* client)
{
    // Writes the capability bits through the client's pointer; an unresolvable pointer gets
    // EFAULT.
    auto* data = umockdev_ioctl_data_resolve (umockdev_ioctl_client_get_arg (client), 0, sizeof (capabilities), nullptr);

    if (data == nullptr)
        return finish (client, EFAULT);

    std::memcpy (data->data, &capabilities, sizeof (capabilities));
    finish (client, 0);
    g_object_unref (data);
}

bool EmulatedUsbDevice::isInterfaceClaimed (int interfaceNumber) const
{
    // An interface a driver holds counts as claimed, whichever client asks.
    if (setup.driverInterfaces.count (interfaceNumber) != 0)
        return true;

    return std::any_of (claims.begin(), claims.end(),
                        [=] (const auto& entry) { return entry.second.count (interfaceNumber) != 0; });
}

const ConfigurationLayout* EmulatedUsbDevice::findConfiguration (int value) const
{
    for (const auto& configuration : setup.configurations)
        if (configuration.value == value)
            return &configuration;

    return nullptr;
}

bool EmulatedUsbDevice::hasEndpoint (std::uint8_t endpoint) const
{
    // Only the active configuration counts; while unconfigured, no endpoint exists.
    if (const auto* configuration = findConfiguration (active))
        for (const auto& interface : configuration->interfaces)
            if (std::find (interface.endpoints.begin(), interface.endpoints.end(), endpoint) != interface.endpoints.end())
                return true;

    return false;
}

// The kernel finds no interface while the device is unconfigured (ENOENT), and
// refuses one that a driver or another file holds (EBUSY).
void EmulatedUsbDevice::claim (UMockdevIoctlClient* client, unsigned int interfaceNumber)
{
    // Logged before any check, so refused claims also appear in the log.
    requests.push_back ("claim " + std::to_string (interfaceNumber));
    const auto* configuration = findConfiguration (active);
    const auto number = (int) interfaceNumber;

    if (configuration == nullptr || interfaceNumber >= configuration->interfaces.size())
        return finish (client, ENOENT);

    // Claiming one's own interface again succeeds. claims[client] makes an empty set for a new
    // client.
    if (claims[client].count (number) == 0 && isInterfaceClaimed (number))
        return finish (client, EBUSY);

    claims[client].insert (number);
    finish (client, 0);
}

void EmulatedUsbDevice::release (UMockdevIoctlClient* client, unsigned int interfaceNumber)
{
    requests.push_back ("release " + std::to_string (interfaceNumber));
    // erase returns 1 only when this client held the interface; anything else is EINVAL.
    finish (client, claims[client].erase ((int) interfaceNumber) == 1 ? 0 : EINVAL);
}

// Linux refuses any configuration change while an interface of the device is claimed,
// by a kernel driver or through usbfs (drivers/usb/core/devio.c, proc_setconfig).
void EmulatedUsbDevice::setConfiguration (UMockdevIoctlClient* client, int value)
{
    requests.push_back ("setconfig " + std::to_string (value));
    const auto* configuration = findConfiguration (active);

    // A claim blocks the change even when it is the caller's own.
    if (configuration != nullptr)
        for (int i = 0; i < (int) configuration->interfaces.size(); ++i)
            if (isInterfaceClaimed (i))
                return finish (client, EBUSY);

    // Zero or a negative value unconfigures the device; a positive one must exist.
    if (value > 0 && findConfiguration (value) == nullptr)
        return finish (client, EINVAL);

    // For example, -1 becomes 0, which leaves bConfigurationValue empty.
    active = std::max (value, 0);
    writeActiveConfiguration();
    finish (client, 0);
}

void EmulatedUsbDevice::writeActiveConfiguration()
{
    // This attribute takes a real newline, unlike the escaped one in the constructor's record.
    const auto text = active > 0 ? std::to_string (active) + "\n" : std::string();
    umockdev_testbed_set_attribute (testbed, sysPath.c_str(), "bConfigurationValue", text.c_str());
}

// An OUT URB completes at once and releases the next answer; an IN URB waits for one.
void EmulatedUsbDevice::submit (UMockdevIoctlClient* client)
{
    auto* urbData = umockdev_ioctl_data_resolve (umockdev_ioctl_client_get_arg (client), 0, sizeof (usbdevfs_urb), nullptr);

    if (urbData == nullptr)
        return finish (client, EFAULT);

    // Only bulk transfers with data: the device's protocol has nothing else.
    const auto& raw = urbOf (urbData);
    // A non-bulk URB or an empty buffer gets EINVAL first; only then is the endpoint checked
    // against the active configuration (ENOENT).
    const auto refusal = raw.type != USBDEVFS_URB_TYPE_BULK || raw.buffer_length <= 0 ? EINVAL
                       : ! hasEndpoint (raw.endpoint)                                  ? ENOENT
                                                                                        : 0;
    if (refusal != 0)
    {
        g_object_unref (urbData);
        return finish (client, refusal);
    }

    // The buffer is resolved through the pointer field inside the URB, for buffer_length bytes.
    auto* buffer = umockdev_ioctl_data_resolve (urbData, offsetof (usbdevfs_urb, buffer), (gsize) raw.buffer_length, nullptr);
    const Urb urb { urbData, buffer, raw.endpoint };

    // Bit 7 of the endpoint address gives the direction: clear means OUT, set means IN.
    if ((raw.endpoint & 0x80) == 0)
    {
        receivedTransfers.push_back ({ raw.endpoint, { buffer->data, buffer->data + raw.buffer_length } });
        complete (urb, 0, {});

        // Each OUT moves at most one answer to released; with no answer queued it releases
        // nothing.
        if (! answers.empty())
        {
            released.push_back (answers.front());
            answers.pop_front();
        }
    }
    else
    {
        waitingReads.push_back (urb);
    }

    // Runs after both branches: an IN submitted after its answer was released completes at once,
    // and an OUT's answer reaches a read already waiting.
    answerWaitingReads();
    // The submission itself succeeds; the transfer's result reaches the client when it reaps.
    finish (client, 0);
}

void EmulatedUsbDevice::answerWaitingReads()
{
    while (! waitingReads.empty() && ! released.empty())
    {
        const auto answer = released.front();
        released.pop_front();

        // The answer is used up. leaveBus then kills every waiting read, including the one that
        // would have taken it.
        if (answer.vanishWhileAnswering)
            return leaveBus();

        const auto urb = waitingReads.front();
        waitingReads.pop_front();
        complete (urb, 0, answer.bytes);
    }
}

void EmulatedUsbDevice::complete (Urb urb, int status, const std::vector<std::uint8_t>& data)
{
    auto& raw = urbOf (urb.urb);
    raw.status = status;

    if ((raw.endpoint & 0x80) != 0)
    {
        // Truncates to the buffer: 64 answer bytes into an 8-byte buffer give actual_length 8.
        const auto length = std::min (data.size(), (size_t) raw.buffer_length);
        std::copy (data.begin(), data.begin() + (std::ptrdiff_t) length, urb.buffer->data);
        raw.actual_length = (int) length;
    }
    else
    {
        // An OUT reports its whole buffer as sent on success and nothing otherwise.
        raw.actual_length = status == 0 ? raw.buffer_length : 0;
    }

    completed.push_back (urb);
}

// The kernel kills a vanished device's URBs with ESHUTDOWN; they can still be reaped.
void EmulatedUsbDevice::leaveBus()
{
    gone = true;
    // Every client's claims go with the device.
    claims.clear();

    while (! waitingReads.empty())
    {
        // Killed reads move to completed, so libusb can still reap them after the device has gone.
        complete (waitingReads.front(), -ESHUTDOWN, {});
        waitingReads.pop_front();
    }
}

void EmulatedUsbDevice::reap (UMockdevIoctlClient* client)
{
    // Both reap requests get this answer without waiting: EAGAIN while present, ENODEV once the
    // device is gone.
    if (completed.empty())
        return finish (client, gone ? ENODEV : EAGAIN);

    const auto urb = completed.front();
    completed.pop_front();

    auto* pointer = umockdev_ioctl_data_resolve (umockdev_ioctl_client_get_arg (client), 0, sizeof (void*), nullptr);
    // set_ptr writes the URB into the client's pointer, so the client gets back the URB it
    // submitted.
    umockdev_ioctl_data_set_ptr (pointer, 0, urb.urb);
    finish (client, 0);

    // The queue's references are released after the client has been answered.
    g_object_unref (pointer);
    g_object_unref (urb.buffer);
    g_object_unref (urb.urb);
}

// A cancelled URB (libusb's time-out) completes with ENOENT and is reaped as usual.
void EmulatedUsbDevice::discard (UMockdevIoctlClient* client)
{
    // The argument is the URB's own client-side address, matched against client_addr of the
    // waiting reads.
    const auto address = *reinterpret_cast<gulong*> (umockdev_ioctl_client_get_arg (client)->data);
    const auto found = std::find_if (waitingReads.begin(), waitingReads.end(),
                                     [=] (const Urb& urb) { return urb.urb->client_addr == address; });

    // Only waiting reads can be discarded; a completed or unknown URB gets EINVAL.
    if (found == waitingReads.end())
        return finish (client, EINVAL);

    const auto urb = *found;
    waitingReads.erase (found);
    complete (urb, -ENOENT, {});
    finish (client, 0);
}
} // namespace Korvane::Test
