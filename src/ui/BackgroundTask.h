#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace Korvane
{
/** Runs one piece of work off the message thread (an exchange with the firmware
    service, the preparation of the click preview) and hands its end to the message
    thread, so that the window responds while the network or a file is slow. Nothing is
    delivered after the task is destroyed; destroying it waits for the work, which the
    exchanges' time limits and cancelServiceRequests() bound, and a click preparation
    reads only the start of its file.
    Create, start and destroy it on the message thread. */
class BackgroundTask : private juce::Thread
{
public:
    explicit BackgroundTask (const juce::String& name);
    ~BackgroundTask() override;

    /** Starts `work` on the task's thread; `done` follows on the message thread. False,
        and nothing starts, while earlier work has not yet been delivered. */
    bool start (std::function<void()> work, std::function<void()> done);

    /** From start() until its `done` has run. */
    bool isBusy() const { return busy; }

private:
    void run() override;

    std::function<void()> pendingWork, pendingDone;
    bool busy = false;                                        // message thread only
    std::shared_ptr<bool> alive = std::make_shared<bool> (true); // read and cleared on the message thread only
};
} // namespace Korvane
