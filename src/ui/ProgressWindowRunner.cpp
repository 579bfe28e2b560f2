#include "ui/ProgressWindowRunner.h"

namespace Korvane
{
namespace
{
    const juce::String firmwareTitle { "Firmware update in progress" };

    juce::String titleFor (JobKind kind)
    {
        switch (kind)
        {
            case JobKind::clickUpload:    return "Click upload in progress";
            case JobKind::clickDeletion:  return "Deleting custom audio clicks in progress";
            case JobKind::firmwareUpdate:
            default:                      return firmwareTitle;
        }
    }

    // The window never kills the job thread, not even if it loses its modal state:
    // it waits for the job to end.
    constexpr int waitForeverMs = -1;
} // namespace

ProgressWindowRunner::ProgressWindowRunner (JobWaiter* jobWaiter)
    : juce::ThreadWithProgressWindow (firmwareTitle, true, false, waitForeverMs), waiter (jobWaiter)
{
    styleWindow();
    showProgressBar (false);
}

ProgressWindowRunner::~ProgressWindowRunner()
{
    // A thread killed inside libusb or curl could leave their locks held for the
    // destructors below. The job stops at its next check instead, after one exchange
    // at most; a device left in its bootloader is found there at the next start.
    if (auto* w = getAlertWindow(); w != nullptr && w->isVisible())
    {
        w->exitModalState (0);
        w->setVisible (false);
    }

    signalThreadShouldExit();
    notify();
    waitForThreadToExit (waitForeverMs);
}

void ProgressWindowRunner::styleWindow()
{
    auto* w = getAlertWindow();
    w->setName (firmwareTitle);
    w->setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff555555));
    w->setColour (juce::AlertWindow::textColourId, juce::Colours::white);

    if (auto* bar = progressBar())
    {
        bar->setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff90a0b0));
        bar->setColour (juce::ProgressBar::foregroundColourId, juce::Colours::white);
    }
}

juce::ProgressBar* ProgressWindowRunner::progressBar()
{
    for (auto* child : getAlertWindow()->getChildren())
        if (auto* bar = dynamic_cast<juce::ProgressBar*> (child))
            return bar;

    return nullptr;
}

// A visible progress bar animates on a 30 ms timer, window shown or not: between jobs
// it is hidden, so that the idle tool does not wake for it.
void ProgressWindowRunner::showProgressBar (bool show)
{
    if (auto* bar = progressBar())
        bar->setVisible (show);
}

bool ProgressWindowRunner::start (std::unique_ptr<DeviceJob> newJob, Completion onCompletion)
{
    if (busy || isThreadRunning() || newJob == nullptr)
        return false;

    busy = true;
    job = std::move (newJob);
    completion = std::move (onCompletion);
    outcome = {};

    // The window redraws its title only with a new status text: both change together,
    // or the first frame of a click job would read "Firmware update in progress".
    getAlertWindow()->setName (titleFor (job->kind()));

    if (const auto opening = job->openingStatus(); opening.isNotEmpty())
        setStatusMessage (opening);

    showProgressBar (true);
    launchThread();
    return true;
}

void ProgressWindowRunner::run()
{
    JobContext ctx (*this, waiter);
    outcome = job->run (ctx);
}

void ProgressWindowRunner::threadComplete (bool)
{
    const auto finished = std::move (completion);
    completion = nullptr;
    busy = false;
    showProgressBar (false);

    if (finished)
        finished (outcome);

    getAlertWindow()->setName (firmwareTitle);
}
} // namespace Korvane
