/*
 * Wraps libusb's default context behind the UsbBackend interface: UsbDevice and UsbHandle pointers
 * are libusb's own pointers cast back and forth, and each call returns libusb's result code
 * unchanged. Device lists hand out referenced devices that the caller gives back through
 * freeDeviceList. Descriptors are copied into plain structs, so no libusb-owned memory outlives a
 * call.
 */
#include "device/LibusbBackend.h"

#include <libusb.h>

namespace Korvane
{
namespace
{
    libusb_device* toLibusb (UsbDevice* device) { return reinterpret_cast<libusb_device*> (device); }
    libusb_device_handle* toLibusb (UsbHandle* handle) { return reinterpret_cast<libusb_device_handle*> (handle); }

    // Keeps only the interface class and each endpoint address, in libusb's order; an alternate
    // setting with no endpoints yields an empty address list.
    UsbAltSetting copyAltSetting (const libusb_interface_descriptor& alt)
    {
        UsbAltSetting copy;
        copy.interfaceClass = alt.bInterfaceClass;

        for (int e = 0; e < alt.bNumEndpoints; ++e)
            copy.endpointAddresses.push_back (alt.endpoint[e].bEndpointAddress);

        return copy;
    }
} // namespace

// nullptr selects libusb's default context, which every call in this file uses, so each init needs
// a matching exit.
int LibusbBackend::init() { return libusb_init (nullptr); }
void LibusbBackend::exit() { libusb_exit (nullptr); }

int LibusbBackend::getDeviceList (std::vector<UsbDevice*>& devices)
{
    devices.clear();
    libusb_device** list = nullptr;
    const auto count = libusb_get_device_list (nullptr, &list);

    // A negative count is a libusb error code, returned as is with devices left empty.
    if (count < 0)
        return (int) count;

    for (ssize_t i = 0; i < count; ++i)
        devices.push_back (reinterpret_cast<UsbDevice*> (list[i]));

    // The devices stay referenced until freeDeviceList unreferences them one by one.
    libusb_free_device_list (list, 0);
    return (int) count;
}

// Each device loses the one reference getDeviceList left on it; the vector is cleared, so a second
// call on it does nothing.
void LibusbBackend::freeDeviceList (std::vector<UsbDevice*>& devices)
{
    for (auto* device : devices)
        libusb_unref_device (toLibusb (device));

    devices.clear();
}

int LibusbBackend::getDeviceDescriptor (UsbDevice* device, UsbDeviceDescriptor& descriptor)
{
    libusb_device_descriptor raw {};
    const auto result = libusb_get_device_descriptor (toLibusb (device), &raw);

    // On failure the descriptor keeps whatever it held before.
    if (result == 0)
        descriptor = { raw.idVendor, raw.idProduct };

    return result;
}

int LibusbBackend::getActiveConfigDescriptor (UsbDevice* device, UsbConfigDescriptor& config)
{
    libusb_config_descriptor* raw = nullptr;
    const auto result = libusb_get_active_config_descriptor (toLibusb (device), &raw);

    // On error config is left untouched and there is nothing to free.
    if (result != 0)
        return result;

    // Index i of interfaces is interface i of the active configuration, holding its alternate
    // settings in libusb's order.
    config.interfaces.clear();

    for (int i = 0; i < raw->bNumInterfaces; ++i)
    {
        std::vector<UsbAltSetting> alts;

        for (int a = 0; a < raw->interface[i].num_altsetting; ++a)
            alts.push_back (copyAltSetting (raw->interface[i].altsetting[a]));

        config.interfaces.push_back (std::move (alts));
    }

    // Freed only after everything needed has been copied, so config keeps no pointer into raw.
    libusb_free_config_descriptor (raw);
    return 0;
}

int LibusbBackend::open (UsbDevice* device, UsbHandle*& handle)
{
    libusb_device_handle* raw = nullptr;
    const auto result = libusb_open (toLibusb (device), &raw);
    // handle is written whatever the result, so callers must check the result before using it.
    handle = reinterpret_cast<UsbHandle*> (raw);
    return result;
}

void LibusbBackend::close (UsbHandle* handle) { libusb_close (toLibusb (handle)); }

int LibusbBackend::claimInterface (UsbHandle* handle, int interfaceNumber)
{
    return libusb_claim_interface (toLibusb (handle), interfaceNumber);
}

int LibusbBackend::releaseInterface (UsbHandle* handle, int interfaceNumber)
{
    return libusb_release_interface (toLibusb (handle), interfaceNumber);
}

int LibusbBackend::getConfiguration (UsbHandle* handle, int& configuration)
{
    return libusb_get_configuration (toLibusb (handle), &configuration);
}

int LibusbBackend::setConfiguration (UsbHandle* handle, int configuration)
{
    return libusb_set_configuration (toLibusb (handle), configuration);
}

int LibusbBackend::bulkTransfer (UsbHandle* handle, juce::uint8 endpoint, juce::uint8* data,
                                 int length, int& transferred, unsigned int timeoutMs)
{
    // transferred reports the bytes actually moved, which can be fewer than length even when a
    // transfer times out.
    return libusb_bulk_transfer (toLibusb (handle), endpoint, data, length, &transferred, timeoutMs);
}
} // namespace Korvane
