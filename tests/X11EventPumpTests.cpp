// A click held back in Xlib's queue reaches the window's button.
#include <gtest/gtest.h>

// After GoogleTest, whose names the X headers' macros would replace.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "RecordingPlatform.h"

#include "app/X11EventPump.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
/** A window on the display with one button that counts its clicks. */
struct ButtonWindow
{
    ButtonWindow()
    {
        content.setSize (200, 100);
        button.setBounds (50, 30, 100, 40);
        button.onClick = [this] { ++clicks; };
        content.addAndMakeVisible (button);
        content.addToDesktop (0);
        content.setVisible (true);
    }

    juce::Component content;
    juce::TextButton button { "Close" };
    int clicks = 0;
};

/** Sends the window a press and a release of the first mouse button at `at`, then waits
    for the server's answer to a request, as a paint waiting for its completion does: on
    the way Xlib reads both events into its own queue, and the connection's socket is left
    with nothing to read. */
void strandClick (juce::Component& window, juce::Point<int> at)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    const auto windowId = (::Window) window.getPeer()->getNativeHandle();
    juce::XWindowSystemUtilities::ScopedXLock xLock;

    for (const auto type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.window = windowId;
        event.xbutton.root = x->xDefaultRootWindow (display);
        event.xbutton.x = at.x;
        event.xbutton.y = at.y;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        x->xSendEvent (display, windowId, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }

    x->xSync (display, False);
    ASSERT_GE (x->xEventsQueued (display, QueuedAlready), 2);
}
} // namespace

TEST (X11EventPump, AClickHeldInXlibsQueueReachesTheButton)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ButtonWindow window;
    runMessageLoopUntil ([] { return false; }, 300); // mapped and painted

    strandClick (window.content, window.button.getBounds().getCentre());
    const auto clicked = [&window] { return window.clicks > 0; };

    // JUCE's loop waits for the socket, which has nothing more to read: the click waits.
    EXPECT_FALSE (runMessageLoopUntil (clicked, 300));

    X11EventPump pump;
    EXPECT_TRUE (runMessageLoopUntil (clicked, 10 * X11EventPump::checkIntervalMs));
    EXPECT_EQ (window.clicks, 1);
}
