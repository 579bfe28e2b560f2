#pragma once

#include "SimClock.h"

#include "jobs/JobContext.h"

#include <atomic>

namespace Korvane::Sim
{
/** The job runner's waits in virtual time: each wait moves the bus's clock on at once,
    so the devices' restarts pass exactly as they would have, without the wall time. */
class VirtualTimeWaiter final : public JobWaiter
{
public:
    explicit VirtualTimeWaiter (SimClock& simClock) : clock (simClock) {}

    void wait (JobControl&, int milliseconds) override
    {
        clock.advance (std::chrono::milliseconds (milliseconds));
        waited += milliseconds;
    }

    /** The sum of all waits so far, in milliseconds. */
    long totalWaitedMs() const { return waited.load(); }

private:
    SimClock& clock;
    std::atomic<long> waited { 0 };
};
} // namespace Korvane::Sim
