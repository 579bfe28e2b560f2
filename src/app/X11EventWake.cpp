// The X headers come in through JUCE's own, for its X connection and its Xlib functions;
// their macros stay in this file.
#if defined (__linux__) || defined (__FreeBSD__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "app/X11EventWake.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvane
{
#if JUCE_LINUX || JUCE_BSD
struct X11EventWake::Connection
{
    ::Display* display = nullptr;
    ::Window wakeWindow = 0; // never shown: it only receives the wake-up events
};

X11EventWake::X11EventWake()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock xLock;

    XSetWindowAttributes attributes {};
    const auto window = x->xCreateWindow (display, x->xDefaultRootWindow (display), 0, 0, 1, 1, 0, 0,
                                          InputOnly, CopyFromParent, 0, &attributes);

    if (window == 0)
        return;

    connection = std::make_unique<Connection> (Connection { display, window });
    startTimer (checkIntervalMs);
}

X11EventWake::~X11EventWake()
{
    stopTimer();

    if (connection == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    juce::X11Symbols::getInstance()->xDestroyWindow (connection->display, connection->wakeWindow);
}

void X11EventWake::timerCallback()
{
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock xLock;

    // QueuedAlready counts what Xlib holds without touching the socket.
    if (x->xEventsQueued (connection->display, QueuedAlready) == 0)
        return;

    // Sent with no event mask, it goes to the window's creator: this connection. JUCE
    // knows no such window and drops it, after handling what waited before it.
    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = connection->wakeWindow;
    wake.xclient.message_type = XA_INTEGER;
    wake.xclient.format = 32;
    x->xSendEvent (connection->display, connection->wakeWindow, False, NoEventMask, &wake);
    x->xFlush (connection->display);
}
#else
struct X11EventWake::Connection {};

X11EventWake::X11EventWake() {}
X11EventWake::~X11EventWake() = default;
void X11EventWake::timerCallback() {}
#endif
} // namespace Korvane
