/*
 * Supplies the default device-change subscription: a thread that lists the bus's descriptors at
 * each interval and calls the callback on that thread when the vendor's product ids differ from
 * the previous listing. The constructor holds its own init of the backend and starts the thread
 * only if that init succeeds. The destructor wakes the thread, waits for it and releases that
 * init.
 */
#include "device/UsbListWatcher.h"

namespace Korvane
{
std::unique_ptr<UsbChangeSubscription> UsbBackend::subscribeToDeviceChanges (std::function<void()> onChange)
{
    return std::make_unique<UsbListWatcher> (*this, std::move (onChange));
}

UsbListWatcher::UsbListWatcher (UsbBackend& usb, std::function<void()> onChange, int intervalMs)
    : juce::Thread ("USB list watcher"), backend (usb), changed (std::move (onChange)), interval (intervalMs)
{
    // Its own init/exit pair keeps the library's context alive while it lists.
    started = backend.init() == usbSuccess;

    if (started)
        startThread();
}

UsbListWatcher::~UsbListWatcher()
{
    signalThreadShouldExit();
    // notify cuts short the interval wait, so destruction waits for at most one listing in
    // progress rather than a full interval.
    notify();
    waitForThreadToExit (-1);

    if (started)
        backend.exit();
}

std::vector<juce::uint16> UsbListWatcher::vendorDevices()
{
    std::vector<UsbDevice*> devices;
    std::vector<juce::uint16> products;

    // A failed listing yields an empty list, which differs from a previous non-empty one and
    // therefore reports a change.
    if (backend.getDeviceList (devices) < 0)
        return products;

    for (auto* device : devices)
    {
        UsbDeviceDescriptor descriptor;

        if (backend.getDeviceDescriptor (device, descriptor) == usbSuccess && descriptor.idVendor == korvaneVendorId)
            products.push_back (descriptor.idProduct);
    }

    backend.freeDeviceList (devices);
    return products;
}

void UsbListWatcher::run()
{
    // The first listing is only a baseline and never triggers the callback.
    auto last = vendorDevices();

    while (! threadShouldExit())
    {
        wait (interval);

        if (threadShouldExit())
            break;

        auto now = vendorDevices();

        // The comparison is element by element, so the same devices listed in a different order
        // also count as a change.
        if (now != last && changed != nullptr)
            changed();

        last = std::move (now);
    }
}
} // namespace Korvane
