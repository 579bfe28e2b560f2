#pragma once

#include "ui/Platform.h"

#include <functional>
#include <vector>

// The Linux message loop's own step, which JUCE's MessageManager loops over.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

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
    It dispatches one message at a time with JUCE's own Linux dispatcher, so it can be
    run again and again, and nothing is left quitting afterwards. */
inline bool runMessageLoopUntil (std::function<bool()> done, int maxMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maxMs;

    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);

    return done();
}
} // namespace Korvane::Test
