#pragma once

#include "device/UsbBackend.h"

namespace Korvane
{
/** The real USB: a thin pass-through to libusb's default context. */
class LibusbBackend final : public UsbBackend
{
public:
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

    /** libusb's hotplug events where it has them (LibusbHotplug.cpp); otherwise the
        default list watcher. */
    std::unique_ptr<UsbChangeSubscription> subscribeToDeviceChanges (std::function<void()> onChange) override;
};
} // namespace Korvane
