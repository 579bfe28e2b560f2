#pragma once

#include "ui/Platform.h"

namespace Korvane
{
/** The 0-based index of the button pressed, from what the message box reported. */
int buttonIndexFromResult (int modalResult, int buttonCount);

/** Dialogs as native message boxes, shown asynchronously. */
class NativeDialogPresenter final : public DialogPresenter
{
public:
    void show (const DialogRequest& request, std::function<void (int)> onClose) override;
};

/** Pages in the user's default browser. */
class DefaultBrowserOpener final : public BrowserOpener
{
public:
    void open (const juce::URL& page) override;
};
} // namespace Korvane
