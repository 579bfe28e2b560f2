/*
 * Simulates libusb's calls over the devices on a VirtualDeviceBus. Enumeration lists the devices
 * whose view reports present, and open records a Handle holding the device and the generation it
 * had at that moment. Later handle calls compare that generation through liveHandle, so a device
 * whose generation has since changed makes old handles fail with usbErrorNoDevice. A UsbDevice
 * pointer is the address of its VirtualMetronome, and a UsbHandle pointer is the address of its
 * Handle in the mutex-guarded list the backend owns. Claims are kept both on the Handle and on the
 * device.
 */
#include "VirtualUsbBackend.h"

namespace Korvane::Sim
{
// Per-open state: shared ownership of the device, the generation seen at open, and the interface
// this handle holds, or -1 for none.
struct VirtualUsbBackend::Handle
{
    std::shared_ptr<VirtualMetronome> device;
    juce::uint64 generation = 0;
    int claimedInterface = -1;

    // For example, a handle opened at generation 3 is gone once the device reports 4. It stays in
    // the list until closed, but calls made through liveHandle refuse it.
    bool deviceGone() const { return device->generation() != generation; }
};

namespace
{
    // Registers the callback in the constructor and removes it by the kept id in the destructor,
    // so dropping the returned pointer ends the subscription.
    class BusSubscription final : public UsbChangeSubscription
    {
    public:
        BusSubscription (BusEvents& busEvents, std::function<void()> onChange)
            : events (busEvents), id (events.add (std::move (onChange)))
        {
        }

        ~BusSubscription() override { events.remove (id); }

    private:
        BusEvents& events;
        const int id;
    };

    // Reverses the cast in getDeviceList, where each UsbDevice pointer is a VirtualMetronome's
    // address.
    VirtualMetronome* toDevice (UsbDevice* device) { return reinterpret_cast<VirtualMetronome*> (device); }
} // namespace

VirtualUsbBackend::VirtualUsbBackend (VirtualDeviceBus& deviceBus) : bus (deviceBus) {}
VirtualUsbBackend::~VirtualUsbBackend() = default;

// Only successful inits are counted; a non-zero initResult makes init fail without touching the
// count.
int VirtualUsbBackend::init()
{
    if (initResult == 0)
        ++inits;

    return initResult;
}

void VirtualUsbBackend::exit() { --inits; }

// Counted for enumerations(). The vector is cleared first, so it ends up holding exactly the
// present devices, and their number is returned.
int VirtualUsbBackend::getDeviceList (std::vector<UsbDevice*>& devices)
{
    ++listCount;
    devices.clear();

    for (auto& device : bus.all())
        if (device->usbView().present)
            devices.push_back (reinterpret_cast<UsbDevice*> (device.get()));

    return (int) devices.size();
}

std::unique_ptr<UsbChangeSubscription> VirtualUsbBackend::subscribeToDeviceChanges (std::function<void()> onChange)
{
    return std::make_unique<BusSubscription> (bus.getEvents(), std::move (onChange));
}

// Nothing is released, since the list holds no ownership of the devices.
void VirtualUsbBackend::freeDeviceList (std::vector<UsbDevice*>& devices) { devices.clear(); }

// Answers even for a device that is not present, unlike getActiveConfigDescriptor.
int VirtualUsbBackend::getDeviceDescriptor (UsbDevice* device, UsbDeviceDescriptor& descriptor)
{
    const auto view = toDevice (device)->usbView();
    descriptor = { view.vendorId, view.productId };
    return usbSuccess;
}

int VirtualUsbBackend::getActiveConfigDescriptor (UsbDevice* device, UsbConfigDescriptor& config)
{
    const auto view = toDevice (device)->usbView();

    if (! view.present)
        return usbErrorNoDevice;

    config = view.config;
    return usbSuccess;
}

// The pointer is looked up among the bus's current devices instead of being dereferenced, so a
// device no longer on the bus gives usbErrorNoDevice. A generation of 0 is refused as well.
int VirtualUsbBackend::open (UsbDevice* device, UsbHandle*& handle)
{
    for (auto& candidate : bus.all())
    {
        if (candidate.get() != toDevice (device))
            continue;

        const auto generation = candidate->generation();

        if (generation == 0)
            return usbErrorNoDevice;

        // Without an access rule the device's node is root's: libusb cannot open it.
        if (const auto refused = candidate->usbView().openResult; refused != usbSuccess)
            return refused;

        std::lock_guard<std::mutex> guard (lock);
        handles.push_back (std::make_unique<Handle> (Handle { candidate, generation }));
        handle = reinterpret_cast<UsbHandle*> (handles.back().get());
        return usbSuccess;
    }

    return usbErrorNoDevice;
}

// A linear search under the lock. An unknown or closed handle asserts in debug builds and gives
// nullptr.
VirtualUsbBackend::Handle* VirtualUsbBackend::find (UsbHandle* handle) const
{
    std::lock_guard<std::mutex> guard (lock);

    for (auto& h : handles)
        if (reinterpret_cast<UsbHandle*> (h.get()) == handle)
            return h.get();

    jassertfalse; // a handle this backend never gave out, or one already closed
    return nullptr;
}

// Gives two distinct codes: an unknown handle yields usbErrorInvalidParam, and a handle whose
// device moved on yields usbErrorNoDevice.
VirtualUsbBackend::Handle* VirtualUsbBackend::liveHandle (UsbHandle* handle, int& error) const
{
    auto* h = find (handle);
    error = h == nullptr ? usbErrorInvalidParam : (h->deviceGone() ? usbErrorNoDevice : usbSuccess);
    return error == usbSuccess ? h : nullptr;
}

// The device is told with the same Handle pointer it received at claim time, so this must happen
// before remove_if frees that Handle. An unknown handle is simply ignored here, without the
// assertion in find.
void VirtualUsbBackend::close (UsbHandle* handle)
{
    std::lock_guard<std::mutex> guard (lock);

    // Closing a handle gives up its claim, as the kernel does for a closed file.
    for (auto& h : handles)
        if (reinterpret_cast<UsbHandle*> (h.get()) == handle)
            h->device->releaseClaim (h.get());

    handles.remove_if ([handle] (auto& h) { return reinterpret_cast<UsbHandle*> (h.get()) == handle; });
}

int VirtualUsbBackend::openHandles() const
{
    std::lock_guard<std::mutex> guard (lock);
    return (int) handles.size();
}

// The device decides whether the claim is granted, and it receives the Handle pointer. Only a
// granted claim is recorded, replacing any earlier number.
int VirtualUsbBackend::claimInterface (UsbHandle* handle, int interfaceNumber)
{
    int error = usbSuccess;
    auto* h = liveHandle (handle, error);

    if (h == nullptr)
        return error;

    const auto result = h->device->claimInterface (interfaceNumber, h);

    if (result == usbSuccess)
        h->claimedInterface = interfaceNumber;

    return result;
}

// Uses find rather than liveHandle, so a claim can still be given up after the device left. The
// claim is cleared first, and usbErrorNoDevice is reported afterwards.
int VirtualUsbBackend::releaseInterface (UsbHandle* handle, int interfaceNumber)
{
    auto* h = find (handle);

    if (h == nullptr || h->claimedInterface != interfaceNumber)
        return usbErrorNotFound;

    h->claimedInterface = -1;
    h->device->releaseClaim (h);
    return h->deviceGone() ? usbErrorNoDevice : usbSuccess;
}

int VirtualUsbBackend::getConfiguration (UsbHandle* handle, int& configuration)
{
    int error = usbSuccess;
    auto* h = liveHandle (handle, error);

    if (h != nullptr)
        configuration = h->device->getConfiguration();

    return error;
}

// Matches the generation too, so handles left from before the device's generation changed do not
// block anything.
bool VirtualUsbBackend::anyInterfaceClaimed (const VirtualMetronome& device, juce::uint64 generation) const
{
    for (auto& h : handles)
        if (h->device.get() == &device && h->generation == generation && h->claimedInterface >= 0)
            return true;

    return false;
}

// Linux refuses a configuration change while any interface of the device is claimed.
int VirtualUsbBackend::setConfiguration (UsbHandle* handle, int configuration)
{
    int error = usbSuccess;
    auto* h = liveHandle (handle, error);

    if (h == nullptr)
        return error;

    {
        std::lock_guard<std::mutex> guard (lock);

        // This handle's own claim counts too. The lock is released before the device is asked to
        // change.
        if (anyInterfaceClaimed (*h->device, h->generation))
            return usbErrorBusy;
    }

    return h->device->setConfiguration (configuration);
}

// Resetting transferred first makes every refusal report zero bytes; the time-out argument is not
// used.
int VirtualUsbBackend::bulkTransfer (UsbHandle* handle, juce::uint8 endpoint, juce::uint8* data,
                                     int length, int& transferred, unsigned int)
{
    transferred = 0;
    int error = usbSuccess;
    auto* h = liveHandle (handle, error);

    if (h == nullptr)
        return error;

    // The vendor interface must be claimed; the bootloader's needs configuration 1 too.
    if (h->claimedInterface < 0 || (h->claimedInterface == 0 && h->device->getConfiguration() != 1))
        return usbErrorNotFound;

    // Bit 7 of the endpoint address is USB's direction bit. When set (for example 0x81) it reads
    // from the device; when clear (for example 0x01) it writes to it.
    return (endpoint & 0x80) != 0 ? h->device->usbRead (endpoint, data, length, transferred)
                                  : h->device->usbWrite (endpoint, data, length, transferred);
}
} // namespace Korvane::Sim
