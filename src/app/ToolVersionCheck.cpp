/*
 * Start runs checkToolVersion on the task's thread and stores the answer in newerVersion. The
 * completion step then passes it on only when it is not empty. The dialog helper offers two
 * buttons and opens the support page for the first.
 */
#include "app/ToolVersionCheck.h"

#include "ui/Platform.h"

namespace Korvane
{
ToolVersionChecker::ToolVersionChecker (juce::URL base, juce::String current, Callback onNewer)
    : serviceBase (std::move (base)),
      currentVersion (std::move (current)),
      onNewerVersion (std::move (onNewer))
{
}

void ToolVersionChecker::start()
{
    task.start ([this] { newerVersion = checkToolVersion (serviceBase, currentVersion); },
                [this]
                {
                    if (newerVersion.isNotEmpty())
                        onNewerVersion (newerVersion);
                });
}

void showNewVersionDialog (const juce::String& newerVersion, DialogPresenter& dialogs,
                           BrowserOpener& browser, const juce::URL& supportPage)
{
    DialogRequest request;
    request.icon = juce::MessageBoxIconType::InfoIcon;
    request.title = "New version available";
    request.message = "A new version of this tool is available: version " + newerVersion;
    request.buttons = { "Download New Version", "Close" };

    // The page is copied into the callback, but the browser opener is held by reference, so it has
    // to outlive the dialog.
    dialogs.show (request, [&browser, supportPage] (int button)
    {
        if (button == 0)
            browser.open (supportPage);
    });
}
} // namespace Korvane
