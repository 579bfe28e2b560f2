/*
 * Runs the panel with its jobs in virtual time. The constructor switches the bus clock to virtual
 * time and hands the platform a waiter built on that clock, which needs rig to be constructed
 * before waiter. start attaches a model-1 device with the given firmware, publishes each version
 * for that model and only then starts the panel. runUntilDialogs pumps the message loop for at
 * most 30000 ms.
 */
#pragma once

#include "PanelRig.h"
#include "VirtualTimeWaiter.h"

namespace Korvane::Test
{
/** The panel on a device and a service, with jobs in virtual time. */
struct PanelJobRig
{
    PanelRig rig;
    Sim::VirtualTimeWaiter waiter { rig.bus.getClock() };
    std::shared_ptr<Sim::VirtualMetronome> device;

    PanelJobRig()
    {
        rig.bus.getClock().useVirtualTime();
        rig.platform.env.jobWaiter = &waiter;
    }

    void start (juce::uint16 firmware, const juce::StringArray& published)
    {
        device = rig.attachNormal (1, firmware);
        for (const auto& version : published)
            rig.service.publishSample (1, version, 2);
        rig.start();
    }

    const DialogRequest& lastDialog() const { return rig.dialogs.shown.back().request; }

    bool deviceAskedToRestart() const
    {
        for (const auto& request : device->snapshot().requests)
            if (request == bytes ({ 0x31, 0, 0, 0 }))
                return true;

        return false;
    }

    bool runUntilDialogs (size_t count)
    {
        return runMessageLoopUntil ([&] { return rig.dialogs.shown.size() >= count; }, 30000);
    }
};
} // namespace Korvane::Test
