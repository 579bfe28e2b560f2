#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace Korvane
{
/** libusb's result codes, as the links see them. */
enum UsbResult
{
    usbSuccess = 0,
    usbErrorIo = -1,
    usbErrorInvalidParam = -2,
    usbErrorAccess = -3,
    usbErrorNoDevice = -4,
    usbErrorNotFound = -5,
    usbErrorBusy = -6,
    usbErrorTimeout = -7,
    usbErrorOverflow = -8,
    usbErrorPipe = -9,
    usbErrorInterrupted = -10,
    usbErrorNoMem = -11,
    usbErrorNotSupported = -12,
    usbErrorOther = -99
};

/** The parts of a device descriptor the links read. */
struct UsbDeviceDescriptor
{
    juce::uint16 idVendor = 0;
    juce::uint16 idProduct = 0;
};

/** One alternate setting of an interface: its class and endpoint addresses in order. */
struct UsbAltSetting
{
    juce::uint8 interfaceClass = 0;
    std::vector<juce::uint8> endpointAddresses;
};

/** The active configuration: interfaces in number order, each with its alternate settings. */
struct UsbConfigDescriptor
{
    std::vector<std::vector<UsbAltSetting>> interfaces;
};

/** Opaque references handed out by a backend. */
struct UsbDevice;
struct UsbHandle;

/** Ends a device-change subscription when destroyed; no call comes after that. */
class UsbChangeSubscription
{
public:
    virtual ~UsbChangeSubscription() = default;
};

/** The vendor whose devices a change subscription reports. */
constexpr juce::uint16 korvaneVendorId = 0x28E9;

/** The handful of libusb operations the links use, with libusb's own result codes,
    always on libusb's default context. The real adapter passes straight through to
    libusb; the simulator answers from virtual devices. Descriptors are returned as
    copies, so nothing needs freeing. */
class UsbBackend
{
public:
    virtual ~UsbBackend() = default;

    virtual int init() = 0;
    virtual void exit() = 0;

    /** Fills the list and returns its length, or a negative error. */
    virtual int getDeviceList (std::vector<UsbDevice*>& devices) = 0;
    /** Frees a list from getDeviceList, unreferencing every device. */
    virtual void freeDeviceList (std::vector<UsbDevice*>& devices) = 0;

    virtual int getDeviceDescriptor (UsbDevice* device, UsbDeviceDescriptor& descriptor) = 0;
    virtual int getActiveConfigDescriptor (UsbDevice* device, UsbConfigDescriptor& config) = 0;

    virtual int open (UsbDevice* device, UsbHandle*& handle) = 0;
    virtual void close (UsbHandle* handle) = 0;
    virtual int claimInterface (UsbHandle* handle, int interfaceNumber) = 0;
    virtual int releaseInterface (UsbHandle* handle, int interfaceNumber) = 0;
    /** The active configuration's value (0 when the device is unconfigured). */
    virtual int getConfiguration (UsbHandle* handle, int& configuration) = 0;
    virtual int setConfiguration (UsbHandle* handle, int configuration) = 0;

    virtual int bulkTransfer (UsbHandle* handle, juce::uint8 endpoint, juce::uint8* data,
                              int length, int& transferred, unsigned int timeoutMs) = 0;

    /** Calls onChange whenever a device of korvaneVendorId arrives or leaves, until the
        subscription is destroyed. It comes from whichever thread notices (libusb's
        event thread), perhaps twice for one change or for a change that is not there:
        onChange must do the least possible (hand over to another thread) and never
        call back into the backend. Returns nullptr when nothing can be watched.
        This default watches the device list, without any transfer, once a second. */
    virtual std::unique_ptr<UsbChangeSubscription> subscribeToDeviceChanges (std::function<void()> onChange);
};

/** libusb's English text for one of its error codes (libusb_strerror). */
juce::String usbErrorText (int code);
} // namespace Korvane
