#pragma once

#include "jobs/DeviceJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Korvane
{
/** Runs a job on its own thread behind the tool's modal progress window: a title by
    the job's kind, the job's progress and status, and the tool's colours. */
class ProgressWindowRunner final : private juce::ThreadWithProgressWindow,
                                   private JobControl
{
public:
    /** Called on the message thread after the window is hidden. */
    using Completion = std::function<void (const JobOutcome&)>;

    /** With a null waiter the job's waits pass on the job thread's own event. */
    explicit ProgressWindowRunner (JobWaiter* waiter);
    /** Never kills the job thread: hides the window, asks the job to stop and waits for
        it to reach its next stop check. Checks come between steps, so this is bounded
        by one step's attempts (USB time-outs of 1 s) or one service exchange. */
    ~ProgressWindowRunner() override;

    /** Shows the window and starts the job; false (and nothing done) while one is busy. */
    bool start (std::unique_ptr<DeviceJob> job, Completion completion);
    /** From start() until the job's completion has been called (message thread). */
    bool isBusy() const { return busy; }

    /** The window, as the user sees it (for tests). */
    juce::AlertWindow& window() { return *getAlertWindow(); }

private:
    void run() override;
    void threadComplete (bool userPressedCancel) override;
    void styleWindow();
    juce::ProgressBar* progressBar();
    void showProgressBar (bool show);

    void showProgress (double value) override { setProgress (value); }
    void showStatus (const juce::String& text) override { setStatusMessage (text); }
    bool stopRequested() const override { return threadShouldExit(); }
    void waitUnlessStopped (int milliseconds) override { wait (milliseconds); }

    JobWaiter* const waiter;
    std::unique_ptr<DeviceJob> job;
    Completion completion;
    JobOutcome outcome;
    bool busy = false;

    JUCE_DECLARE_NON_COPYABLE (ProgressWindowRunner)
};
} // namespace Korvane
