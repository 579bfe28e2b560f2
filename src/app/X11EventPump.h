#pragma once

#include <juce_events/juce_events.h>

namespace Korvane
{
/** JUCE 7.0.5 on Linux handles the X server's events only when the connection's socket
    becomes readable. A request made outside that handler that waits for the server (a
    paint waiting for its shared-memory completion, a pointer query) reads every event
    that has arrived into Xlib's own queue on the way; the socket then stays quiet, and a
    click can wait there, unhandled, until the next event arrives: "Close" did nothing
    until the pointer moved again. It happens when the message thread falls behind, on a
    busy machine.

    A timer looks at Xlib's queue, without reading from the server, and when events wait
    there it runs JUCE's own handler for the connection, which takes them all in order.
    Without an X display (Windows, the command line) it does nothing. Message thread only. */
class X11EventPump final : private juce::Timer
{
public:
    X11EventPump();

    /** How often Xlib's queue is looked at: a stranded click waits at most this long. */
    static constexpr int checkIntervalMs = 50;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (X11EventPump)
};
} // namespace Korvane
