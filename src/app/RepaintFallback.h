#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvane
{
/** JUCE 7.0.5 on Windows hands a window's repaints to the system only at the display's
    vertical blank, which it learns from DXGI. Where DXGI finds no output for the
    window's monitor (Wine, some remote desktop sessions and virtual machines) no blank
    ever comes, and nothing the tool changes in its windows would be drawn: a status
    line would keep showing the firmware the device had before its update.

    Until the watched window's peer reports a blank, a timer hands every window's
    pending repaints to the system itself, about 60 times a second. Where blanks come
    (Linux, Windows with a display driver) it stops at the first one. Message thread only. */
class RepaintFallback final : private juce::Timer,
                              private juce::ComponentPeer::VBlankListener
{
public:
    explicit RepaintFallback (juce::Component& windowToWatch);
    ~RepaintFallback() override;

private:
    void timerCallback() override;
    void onVBlank() override;
    void listenToCurrentPeer();

    juce::Component& window;
    juce::ComponentPeer* listenedTo = nullptr;

    JUCE_DECLARE_NON_COPYABLE (RepaintFallback)
};
} // namespace Korvane
