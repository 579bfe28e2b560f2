#pragma once

#include "jobs/DeviceJob.h"

#include <atomic>

namespace Korvane
{
/** Where a runner without a window shows a job: a terminal, a test's record. */
class ProgressSink
{
public:
    virtual ~ProgressSink() = default;
    virtual void progress (double value) = 0;
    virtual void status (const juce::String& text) = 0;
};

/** Runs a job on the calling thread, with no window, no message loop and no display:
    for the command line, tests, sweeps and benchmarks. A stop can be asked for from
    any thread; the job ends at its next check, after the exchange in flight. */
class DirectJobRunner final : private JobControl
{
public:
    /** With a null waiter the job's waits pass on this runner's own event. */
    explicit DirectJobRunner (ProgressSink& sink, JobWaiter* waiter = nullptr);

    /** Runs one job from a clean start: a stop asked for before is forgotten. */
    JobOutcome run (DeviceJob& job);
    /** Any thread: the job stops at its next check, and a wait ends at once. */
    void requestStop();

private:
    void showProgress (double value) override { sink.progress (value); }
    void showStatus (const juce::String& text) override { sink.status (text); }
    bool stopRequested() const override { return stopping.load(); }
    void waitUnlessStopped (int milliseconds) override;

    ProgressSink& sink;
    JobWaiter* waiter;
    std::atomic<bool> stopping { false };
    juce::WaitableEvent wakeUp;
};
} // namespace Korvane
