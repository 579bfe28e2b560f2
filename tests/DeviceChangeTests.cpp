// How device changes are told: the virtual bus as libusb's hotplug callbacks tell them
// (every change twice), and the list watcher for a libusb without hotplug.
#include "VirtualRig.h"

#include "device/UsbListWatcher.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace Korvane;
using namespace Korvane::Test;

TEST (DeviceChanges, TheVirtualBusTellsEachArrivalAndDepartureTwiceUntilTheSubscriptionEnds)
{
    struct Case
    {
        const char* name;
        std::function<void (UsbRig&, Sim::VirtualMetronome&)> change;
        int calls;
    };

    // Each arrival or departure counts as two calls. Unplugging a device that is already away, or
    // plugging in one that is present, adds none. A power cycle or a restart is a departure plus
    // an arrival, so 4; attaching a second device is one arrival, so 2.
    const Case cases[] = {
        { "unplug", [] (UsbRig&, Sim::VirtualMetronome& d) { d.unplug(); }, 2 },
        { "unplug while away", [] (UsbRig&, Sim::VirtualMetronome& d) { d.unplug(); d.unplug(); }, 2 },
        { "plug in while there", [] (UsbRig&, Sim::VirtualMetronome& d) { d.plugIn(); }, 0 },
        { "unplug and plug in", [] (UsbRig&, Sim::VirtualMetronome& d) { d.unplug(); d.plugIn(); }, 4 },
        { "power cycle", [] (UsbRig&, Sim::VirtualMetronome& d) { d.powerCycle(); }, 4 },
        { "restart, back when asked", [] (UsbRig&, Sim::VirtualMetronome& d)
          {
              d.beginRestart (true);
              d.finishRestartNow();
              d.usbView(); // the device is back when the bus is next looked at
          }, 4 },
        { "another device", [] (UsbRig& r, Sim::VirtualMetronome&) { r.attachBootloader(); }, 2 },
    };

    for (const auto& c : cases)
    {
        UsbRig rig;
        auto device = rig.attachNormal();
        // Atomic, so the count can be raised from whatever thread delivers the callback.
        std::atomic<int> calls { 0 };
        auto subscription = rig.usb.subscribeToDeviceChanges ([&] { ++calls; });

        c.change (rig, *device);
        EXPECT_EQ (calls.load(), c.calls) << c.name;

        // Ending the subscription must stop every later call, which the unplug and plug-in below
        // test.
        subscription.reset();
        device->unplug();
        device->plugIn();
        EXPECT_EQ (calls.load(), c.calls) << c.name << ": no call after the subscription ended";
    }
}

TEST (DeviceChanges, TheListWatcherNoticesTheVendorsDevicesWithoutATransfer)
{
    UsbRig rig;
    std::atomic<int> calls { 0 };
    // Polls every 5 ms, at most 200 times (about one second), until count is reached, and returns
    // the count seen, so a slow or silent watcher fails the check instead of hanging the test.
    const auto waitForCalls = [&] (int count)
    {
        for (int i = 0; i < 200 && calls.load() < count; ++i)
            juce::Thread::sleep (5);

        return calls.load();
    };

    {
        // The inner scope destroys the watcher before the count of active inits is checked.
        UsbListWatcher watcher (rig.usb, [&] { ++calls; }, 10);
        juce::Thread::sleep (50);
        EXPECT_EQ (calls.load(), 0) << "an unchanged bus";

        auto device = rig.attachNormal();
        EXPECT_EQ (waitForCalls (1), 1) << "arrival";

        device->unplug();
        EXPECT_EQ (waitForCalls (2), 2) << "departure";
        // No transfers and no open handles: the watcher notices the change from the device list
        // alone.
        EXPECT_EQ (device->snapshot().transferCount, 0);
        EXPECT_EQ (rig.usb.openHandles(), 0);
    }

    // After the watcher is gone, no libusb init may remain active.
    EXPECT_EQ (rig.usb.activeInits(), 0) << "its own init, and its exit";
}
