#pragma once

#include "device/UsbBackend.h"

namespace Korvane
{
/** The device-change notification for a USB library without hotplug events: a thread
    of its own lists the bus (descriptors only, no transfer) every interval and calls
    onChange there when the vendor's devices differ from the last listing. A device
    unplugged and plugged back between two listings goes unnoticed. */
class UsbListWatcher final : public UsbChangeSubscription,
                             private juce::Thread
{
public:
    UsbListWatcher (UsbBackend& usb, std::function<void()> onChange, int intervalMs = defaultIntervalMs);
    /** Wakes the thread and waits for it: one listing at most. */
    ~UsbListWatcher() override;

    static constexpr int defaultIntervalMs = 1000;

private:
    void run() override;
    /** The product ids of the vendor's devices on the bus, in bus order. */
    std::vector<juce::uint16> vendorDevices();

    UsbBackend& backend;
    std::function<void()> changed;
    const int interval;
    bool started = false;
};
} // namespace Korvane
