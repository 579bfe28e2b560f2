#include "ui/AutoRefresh.h"

namespace Korvane
{
AutoRefresh::AutoRefresh (Panel p) : panel (std::move (p)) {}

AutoRefresh::~AutoRefresh()
{
    stopTimer();
}

void AutoRefresh::busChanged()
{
    if (panel.jobRunning())
        return;

    const auto now = juce::Time::getMillisecondCounter();

    if (! pending)
        firstEventAt = now;

    pending = true;
    retried = false;

    // A bus that keeps changing is looked at anyway, so that a plug shows soon.
    const auto quietEnd = now + quietMs;
    const auto latest = firstEventAt + longestWaitMs;
    waitUntil ((int) (quietEnd - latest) > 0 ? latest : quietEnd);
}

void AutoRefresh::detectionShown()
{
    pending = false;
    stopTimer();
}

void AutoRefresh::waitUntil (juce::uint32 time)
{
    runAt = time;
    startTimer (juce::jmax (1, (int) (time - juce::Time::getMillisecondCounter())));
}

void AutoRefresh::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();

    if (! pending || panel.jobRunning())
    {
        // A job that started meanwhile ends with a detection of its own.
        pending = false;
        stopTimer();
        return;
    }

    if ((int) (runAt - now) > 0)
    {
        startTimer ((int) (runAt - now));
        return;
    }

    if (! panel.idle())
    {
        startTimer (idleCheckMs);
        return;
    }

    stopTimer();
    pending = false;

    if (panel.detect (! retried))
    {
        retried = true;
        pending = true;
        firstEventAt = now;
        waitUntil (now + accessRetryMs);
    }
}
} // namespace Korvane
