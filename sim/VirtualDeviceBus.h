#pragma once

#include "BusEvents.h"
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
    /** Plugs in a new device; it is announced as an arrival. */
    std::shared_ptr<VirtualMetronome> attach (DeviceState initial = {})
    {
        auto device = std::make_shared<VirtualMetronome> (std::move (initial), clock);
        device->announceTo (events);
        {
            std::lock_guard<std::mutex> guard (lock);
            devices.push_back (device);
        }
        events->announce();
        return device;
    }

    /** Every arrival and departure on this bus, restarts included. */
    BusEvents& getEvents() { return *events; }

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
    std::shared_ptr<BusEvents> events = std::make_shared<BusEvents>(); // devices may outlive the bus
};
} // namespace Korvane::Sim
