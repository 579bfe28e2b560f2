#pragma once

#include <atomic>
#include <chrono>

namespace Korvane::Sim
{
/** The time the virtual devices live in. By default it is the machine's own; in
    virtual time it stands still until a wait of the job runner moves it on, so a
    restart of 1.5 s costs nothing and a sweep of thousands of updates runs in minutes. */
class SimClock
{
public:
    using Clock = std::chrono::steady_clock;

    Clock::time_point now() const
    {
        if (! virtualTime.load())
            return Clock::now();

        return origin + Clock::duration (elapsed.load());
    }

    /** From now on time moves only through advance(). */
    void useVirtualTime()
    {
        origin = Clock::now();
        elapsed = 0;
        virtualTime = true;
    }

    bool isVirtual() const { return virtualTime.load(); }

    void advance (std::chrono::milliseconds step)
    {
        elapsed += std::chrono::duration_cast<Clock::duration> (step).count();
    }

private:
    std::atomic<bool> virtualTime { false };
    Clock::time_point origin = Clock::now();
    std::atomic<Clock::duration::rep> elapsed { 0 };
};
} // namespace Korvane::Sim
