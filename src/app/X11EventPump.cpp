// The X headers come in through JUCE's own, for its X connection and its Xlib functions;
// their macros stay in this file.
#if defined (__linux__) || defined (__FreeBSD__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "app/X11EventPump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 // JUCE's run loop calls handlers by connection; this runs one outside the loop.
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace Korvane
{
#if JUCE_LINUX || JUCE_BSD
X11EventPump::X11EventPump()
{
    if (juce::XWindowSystem::getInstance()->getDisplay() != nullptr)
        startTimer (checkIntervalMs);
}

void X11EventPump::timerCallback()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    int waiting = 0;

    {
        // QueuedAlready counts what Xlib holds without touching the socket.
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        waiting = x->xEventsQueued (display, QueuedAlready);
    }

    // The handler takes the display's lock itself.
    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x->xConnectionNumber (display));
}
#else
X11EventPump::X11EventPump() {}
void X11EventPump::timerCallback() {}
#endif
} // namespace Korvane
