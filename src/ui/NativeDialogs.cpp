#include "ui/NativeDialogs.h"

namespace Korvane
{
// JUCE 7.0.5 on Linux draws the box as an AlertWindow and hands the callback its modal
// result, not the button's index: with two buttons the first gives 1 and the second 0,
// with three buttons 1, 2 and 0. Escape gives 0 as well, which is the last button, the
// one that starts nothing. Taken as an index, "Close" would start a firmware update.
// Elsewhere JUCE hands over the button's index itself.
int buttonIndexFromResult (int modalResult, int buttonCount)
{
   #if JUCE_LINUX || JUCE_BSD
    if (buttonCount <= 1 || modalResult <= 0 || modalResult >= buttonCount)
        return buttonCount - 1 > 0 ? buttonCount - 1 : 0;

    return modalResult - 1;
   #else
    juce::ignoreUnused (buttonCount);
    return modalResult;
   #endif
}

void NativeDialogPresenter::show (const DialogRequest& request, std::function<void (int)> onClose)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType (request.icon)
                       .withTitle (request.title)
                       .withMessage (request.message);

    for (const auto& button : request.buttons)
        options = options.withButton (button);

    const auto buttonCount = request.buttons.size();

    juce::NativeMessageBox::showAsync (options, [onClose = std::move (onClose), buttonCount] (int result)
    {
        if (onClose)
            onClose (buttonIndexFromResult (result, buttonCount));
    });
}

void DefaultBrowserOpener::open (const juce::URL& page)
{
    page.launchInDefaultBrowser();
}
} // namespace Korvane
