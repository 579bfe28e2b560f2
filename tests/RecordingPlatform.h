#pragma once

#include "ui/Platform.h"

#include <functional>
#include <vector>

namespace Korvane::Test
{
/** Records every dialog and lets a test press one of its buttons. */
class RecordingDialogs final : public DialogPresenter
{
public:
    struct Shown
    {
        DialogRequest request;
        std::function<void (int)> onClose;
    };

    void show (const DialogRequest& request, std::function<void (int)> onClose) override
    {
        shown.push_back ({ request, std::move (onClose) });
    }

    /** Presses a button of the last dialog shown and forgets it. */
    void press (int buttonIndex)
    {
        auto last = std::move (shown.back());
        shown.pop_back();
        last.onClose (buttonIndex);
    }

    std::vector<Shown> shown;
};

class RecordingBrowser final : public BrowserOpener
{
public:
    void open (const juce::URL& page) override { opened.add (page.toString (true)); }
    juce::StringArray opened;
};

/** Runs the message loop until `done` says so or the time is up; true when done.
    The loop ends with a quit message, after which this MessageManager posts nothing
    more: run it once per ScopedJuceInitialiser_GUI. */
inline bool runMessageLoopUntil (std::function<bool()> done, int maxMs)
{
    auto* mm = juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maxMs;
    std::function<void()> poll;

    // The loop can only be left by a quit message, so a poller posts one when the
    // condition holds or the time is up.
    poll = [&]
    {
        if (done() || juce::Time::getMillisecondCounter() >= end)
            mm->stopDispatchLoop();
        else
            juce::Timer::callAfterDelay (5, poll);
    };

    juce::MessageManager::callAsync (poll);
    mm->runDispatchLoop();
    return done();
}
} // namespace Korvane::Test
