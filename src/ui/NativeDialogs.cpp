#include "ui/NativeDialogs.h"

namespace Korvane
{
void NativeDialogPresenter::show (const DialogRequest& request, std::function<void (int)> onClose)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType (request.icon)
                       .withTitle (request.title)
                       .withMessage (request.message);

    for (const auto& button : request.buttons)
        options = options.withButton (button);

    juce::NativeMessageBox::showAsync (options, [onClose = std::move (onClose)] (int index)
    {
        if (onClose)
            onClose (index);
    });
}

void DefaultBrowserOpener::open (const juce::URL& page)
{
    page.launchInDefaultBrowser();
}
} // namespace Korvane
