#pragma once

#include "jobs/Environment.h"
#include "ui/AudioOutput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Korvane
{
/** One dialog: icon, title, message and up to three buttons, in order. */
struct DialogRequest
{
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::InfoIcon;
    juce::String title;
    juce::String message;
    juce::StringArray buttons;
};

/** Shows dialogs without blocking; the handler gets the 0-based index of the button
    pressed. The real one is NativeMessageBox::showAsync; tests record and press. */
class DialogPresenter
{
public:
    virtual ~DialogPresenter() = default;
    virtual void show (const DialogRequest& request, std::function<void (int buttonIndex)> onClose) = 0;
};

/** Opens a web page in the user's browser. */
class BrowserOpener
{
public:
    virtual ~BrowserOpener() = default;
    virtual void open (const juce::URL& page) = 0;
};

/** What the window needs of the outside: the engine's Environment, and the dialogs,
    the browser, the way to quit and the audio output the click preview plays on. Handed from the application to the panel, and from
    the panel to whatever needs one piece of it. */
struct Platform
{
    Environment env;
    DialogPresenter& dialogs;
    BrowserOpener& browser;
    std::function<void()> requestQuit; // what "Close" does: the application's own quit
    AudioOutput& audio;
};
} // namespace Korvane
