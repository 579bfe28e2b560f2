#pragma once

#include "firmware/ServiceTask.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Korvane
{
class DialogPresenter;
class BrowserOpener;

/** The tool's identifier at the firmware service. */
constexpr int toolIdentifier = 2;

/** The reply of base + "versionchecker.php?software=2" exactly as received, or an
    empty text when no connection could be made. Blocks for the exchange. */
juce::String fetchLatestToolVersion (const juce::URL& serviceBase);

/** -1, 0 or 1 as dotted version a is lower than, equal to or higher than b. Each
    "."-separated piece counts by its leading integer (atol), missing pieces as 0,
    so 0.5 equals 0.5.0 and 0.10.0 is higher than 0.9.9. */
int compareVersionTexts (const juce::String& a, const juce::String& b);

/** The newest version the service names when it is higher than currentVersion,
    otherwise an empty text (also when the service cannot be reached). */
juce::String checkToolVersion (const juce::URL& serviceBase, const juce::String& currentVersion);

/** Runs checkToolVersion off the message thread, so that the window responds at
    once even when the network hangs, and hands a newer version to a callback on the
    message thread. Nothing is delivered after the checker has been destroyed.
    Create, start and destroy it on the message thread. */
class ToolVersionChecker
{
public:
    using Callback = std::function<void (const juce::String& newerVersion)>;

    ToolVersionChecker (juce::URL serviceBase, juce::String currentVersion, Callback onNewerVersion);

    void start();

private:
    const juce::URL serviceBase;
    const juce::String currentVersion;
    const Callback onNewerVersion;
    juce::String newerVersion; // written by the task's thread, read when it is done
    ServiceTask task { "Tool version check" };
};

/** The "New version available" dialog; "Download New Version" opens the support page. */
void showNewVersionDialog (const juce::String& newerVersion, DialogPresenter& dialogs,
                           BrowserOpener& browser, const juce::URL& supportPage);
} // namespace Korvane
