#include "ui/BackgroundTask.h"

namespace Korvane
{
BackgroundTask::BackgroundTask (const juce::String& name) : juce::Thread (name) {}

BackgroundTask::~BackgroundTask()
{
    *alive = false;
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

bool BackgroundTask::start (std::function<void()> work, std::function<void()> done)
{
    if (busy)
        return false;

    // The previous run has posted its end and is only returning.
    waitForThreadToExit (-1);
    pendingWork = std::move (work);
    pendingDone = std::move (done);
    busy = true;
    startThread();
    return true;
}

void BackgroundTask::run()
{
    pendingWork();

    // The token tells whether the task still exists when the message thread gets here.
    juce::MessageManager::callAsync ([this, token = alive]
    {
        // Once the application is quitting, nothing new reaches the window.
        if (! *token || juce::MessageManager::getInstance()->hasStopMessageBeenSent())
            return;

        busy = false;
        auto done = std::move (pendingDone);
        done();
    });
}
} // namespace Korvane
