#pragma once

#include <juce_core/juce_core.h>

namespace Korvane
{
/** What runs a job and shows it: the progress window, the command line's terminal, a
    test. A job sees it only through its JobContext. */
class JobControl
{
public:
    virtual ~JobControl() = default;

    /** A value within 0..1 (the context clamps it). */
    virtual void showProgress (double value) = 0;
    virtual void showStatus (const juce::String& text) = 0;
    virtual bool stopRequested() const = 0;
    /** Waits up to `milliseconds`; a stop request ends the wait at once. */
    virtual void waitUnlessStopped (int milliseconds) = 0;
};

/** How a job's waits pass (the 200 ms waits while the device restarts): the tool waits
    on its runner (a stop request ends a wait at once); the simulator's tests wait in
    virtual time instead. */
class JobWaiter
{
public:
    virtual ~JobWaiter() = default;

    /** Waits up to `milliseconds` on behalf of the job its runner runs. */
    virtual void wait (JobControl& runner, int milliseconds) = 0;
};

/** What every step of a job is handed, on the job's thread: progress, status, the stop
    check and the waits. */
class JobContext
{
public:
    /** With a null waiter the runner waits itself. */
    JobContext (JobControl& runner, JobWaiter* waiter) : control (&runner), jobWaiter (waiter) {}

    /** The one place progress is shown: JUCE draws a value above 1 as an endless busy
        bar, so nothing outside 0..1 gets through. */
    void progress (double value) { control->showProgress (juce::jlimit (0.0, 1.0, value)); }
    void status (const juce::String& text) { control->showStatus (text); }
    bool shouldStop() const { return control->stopRequested(); }

    /** One of the job's waits; true when it was asked to stop meanwhile. */
    bool waitAndCheckStop (int milliseconds)
    {
        if (jobWaiter != nullptr)
            jobWaiter->wait (*control, milliseconds);
        else
            control->waitUnlessStopped (milliseconds);

        return control->stopRequested();
    }

private:
    JobControl* control;
    JobWaiter* jobWaiter;
};
} // namespace Korvane
