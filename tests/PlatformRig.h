#pragma once

#include "VirtualRig.h"
#include "VirtualMidiBackend.h"

#include "ui/Platform.h"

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

/** A whole simulated machine: virtual devices on USB and MIDI, recording dialogs and
    browser, and a firmware service address. */
struct PlatformRig : UsbRig
{
    Sim::VirtualMidiBackend midi { bus };
    RecordingDialogs dialogs;
    RecordingBrowser browser;
    Platform platform { usb, midi, juce::URL ("http://127.0.0.1:9/"), dialogs, browser };
};
} // namespace Korvane::Test
