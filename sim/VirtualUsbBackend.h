#pragma once

#include "VirtualDeviceBus.h"

#include "device/UsbBackend.h"

#include <atomic>
#include <list>

namespace Korvane::Sim
{
/** The USB backend over virtual devices: lists what is on the bus, opens handles that
    lose their device when it leaves the bus, and routes bulk transfers to it. A
    simulated time-out returns -7 at once. */
class VirtualUsbBackend final : public UsbBackend
{
public:
    explicit VirtualUsbBackend (VirtualDeviceBus& bus);
    ~VirtualUsbBackend() override;

    /** What libusb_init returns (a failure makes every link refuse its work). */
    int initResult = 0;

    int init() override;
    void exit() override;
    int getDeviceList (std::vector<UsbDevice*>& devices) override;
    void freeDeviceList (std::vector<UsbDevice*>& devices) override;
    int getDeviceDescriptor (UsbDevice* device, UsbDeviceDescriptor& descriptor) override;
    int getActiveConfigDescriptor (UsbDevice* device, UsbConfigDescriptor& config) override;
    int open (UsbDevice* device, UsbHandle*& handle) override;
    void close (UsbHandle* handle) override;
    int claimInterface (UsbHandle* handle, int interfaceNumber) override;
    int releaseInterface (UsbHandle* handle, int interfaceNumber) override;
    int getConfiguration (UsbHandle* handle, int& configuration) override;
    int setConfiguration (UsbHandle* handle, int configuration) override;
    int bulkTransfer (UsbHandle* handle, juce::uint8 endpoint, juce::uint8* data,
                      int length, int& transferred, unsigned int timeoutMs) override;
    /** The bus's own announcements, as libusb's hotplug callbacks would bring them. */
    std::unique_ptr<UsbChangeSubscription> subscribeToDeviceChanges (std::function<void()> onChange) override;

    /** Bookkeeping for tests: init/exit pairing, enumerations, open handles. */
    int activeInits() const { return inits.load(); }
    int enumerations() const { return listCount.load(); }
    int openHandles() const;

private:
    struct Handle;
    Handle* find (UsbHandle* handle) const;
    /** The handle if its device is still on the bus; otherwise nullptr and the error. */
    Handle* liveHandle (UsbHandle* handle, int& error) const;
    /** Whether any open handle holds an interface of this device (called under the lock). */
    bool anyInterfaceClaimed (const VirtualMetronome& device, juce::uint64 generation) const;

    VirtualDeviceBus& bus;
    std::atomic<int> inits { 0 };
    std::atomic<int> listCount { 0 };
    mutable std::mutex lock;
    std::list<std::unique_ptr<Handle>> handles;
};
} // namespace Korvane::Sim
