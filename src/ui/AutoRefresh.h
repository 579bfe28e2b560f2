#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace Korvane
{
/** When the device bus changes, the panel detects the device again by itself: once per
    plug or unplug, however many events it brings, and only while the window is idle.

    Events come in bursts (libusb may tell one change twice, and the MIDI ports follow
    the USB device), so a detection waits for a short quiet time after the last one,
    though never longer than a second after the first; the port lists it sees are not
    reported again (DeviceWatcher::takeMidiChanges). A
    detection held back by a busy window runs as soon as the window is idle again.
    Events during a job are ignored: the job handles the device's restarts itself, and
    its result dialog refreshes when it closes. Message thread only. */
class AutoRefresh final : private juce::Timer
{
public:
    struct Panel
    {
        std::function<bool()> jobRunning;
        /** No job, no service exchange, no dialog, and the window enabled. */
        std::function<bool()> idle;
        /** Detects and shows the result; with `retryAllowed`, a result it holds back to
            try again (access denied just after a plug) returns true. */
        std::function<bool (bool retryAllowed)> detect;
    };

    explicit AutoRefresh (Panel panel);
    ~AutoRefresh() override;

    /** A USB or MIDI event: "look again". */
    void busChanged();
    /** A detection shown by other means (Refresh, a dialog's close) answers what is pending. */
    void detectionShown();

    bool isPending() const { return pending; }

    static constexpr int quietMs = 500;       // longer than one plug's burst of events
    static constexpr int longestWaitMs = 1000; // from a change's first event, however many follow
    static constexpr int idleCheckMs = 250;   // how often a held-back detection looks again
    static constexpr int accessRetryMs = 1000; // the access rule is applied a moment after a plug

private:
    void timerCallback() override;
    void waitUntil (juce::uint32 time);

    Panel panel;
    bool pending = false;
    bool retried = false;      // the one retry after access denied, per change
    juce::uint32 firstEventAt = 0; // Time::getMillisecondCounter() of the pending change's first event
    juce::uint32 runAt = 0;        // and when its detection may run
};
} // namespace Korvane
