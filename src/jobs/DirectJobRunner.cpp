/*
 * Runs a job directly on the caller's thread and passes its progress and status to the sink.
 * Another thread can stop it through an atomic flag and an event that cuts waits short.
 */
#include "jobs/DirectJobRunner.h"

namespace Korvane
{
DirectJobRunner::DirectJobRunner (ProgressSink& progressSink, JobWaiter* jobWaiter)
    : sink (progressSink), waiter (jobWaiter)
{
}

JobOutcome DirectJobRunner::run (DeviceJob& job)
{
    stopping = false;
    // Clears a signal left by a stop asked for before this run.
    wakeUp.reset();

    if (const auto opening = job.openingStatus(); opening.isNotEmpty())
        sink.status (opening);

    JobContext ctx (*this, waiter);
    return job.run (ctx);
}

void DirectJobRunner::requestStop()
{
    // The flag is set before the signal, so a wait either sees the flag or returns on the event.
    stopping = true;
    wakeUp.signal();
}

void DirectJobRunner::waitUnlessStopped (int milliseconds)
{
    if (! stopping)
        wakeUp.wait (milliseconds);
}
} // namespace Korvane
