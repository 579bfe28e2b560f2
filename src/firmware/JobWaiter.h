#pragma once

#include <juce_core/juce_core.h>

namespace Korvane
{
/** How the job thread waits while the device restarts (the 200 ms waits). The tool
    waits on the job thread's own wait event, so a stop request ends a wait at once;
    the simulator's tests wait in virtual time instead. */
class JobWaiter
{
public:
    virtual ~JobWaiter() = default;

    /** Waits up to `milliseconds` on behalf of the job thread. */
    virtual void wait (const juce::Thread& jobThread, int milliseconds) = 0;
};
} // namespace Korvane
