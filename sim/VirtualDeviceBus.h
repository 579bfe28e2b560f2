#pragma once

#include "VirtualMetronome.h"

#include <memory>
#include <vector>

namespace Korvane::Sim
{
/** The virtual devices plugged into the machine, in the order the USB bus lists them.
    Shared by the virtual USB and MIDI backends. */
class VirtualDeviceBus
{
public:
    std::shared_ptr<VirtualMetronome> attach (DeviceState initial = {})
    {
        std::lock_guard<std::mutex> guard (lock);
        devices.push_back (std::make_shared<VirtualMetronome> (std::move (initial), clock));
        return devices.back();
    }

    /** The time every device on this bus lives in. */
    SimClock& getClock() { return *clock; }

    std::vector<std::shared_ptr<VirtualMetronome>> all() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return devices;
    }

private:
    mutable std::mutex lock;
    std::vector<std::shared_ptr<VirtualMetronome>> devices;
    std::shared_ptr<SimClock> clock = std::make_shared<SimClock>();
};
} // namespace Korvane::Sim
