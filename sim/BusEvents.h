#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

namespace Korvane::Sim
{
/** The virtual bus's arrivals and departures, told the way libusb tells them: on the
    thread that caused the change (with the device's lock held, so a listener must only
    hand over), and each one twice while duplicates are on, as libusb may. */
class BusEvents
{
public:
    using Listener = std::function<void()>;

    int add (Listener listener)
    {
        std::lock_guard<std::mutex> guard (lock);
        listeners[nextId] = std::move (listener);
        return nextId++;
    }

    /** After this returns, the listener is not called again. */
    void remove (int id)
    {
        std::lock_guard<std::mutex> guard (lock);
        listeners.erase (id);
    }

    void announce()
    {
        std::lock_guard<std::mutex> guard (lock);
        ++count;

        for (int i = 0; i < (duplicates ? 2 : 1); ++i)
            for (auto& entry : listeners)
                entry.second();
    }

    /** Changes announced so far, each counted once. */
    int changes() const { return count.load(); }

    std::atomic<bool> duplicates { true };

private:
    std::mutex lock;
    std::map<int, Listener> listeners;
    int nextId = 1;
    std::atomic<int> count { 0 };
};
} // namespace Korvane::Sim
