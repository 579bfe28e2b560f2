#pragma once

#include "ui/BackgroundTask.h"
#include "firmware/ToolVersion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Korvane
{
class DialogPresenter;
class BrowserOpener;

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
    BackgroundTask task { "Tool version check" };
};

/** The "New version available" dialog; "Download New Version" opens the support page. */
void showNewVersionDialog (const juce::String& newerVersion, DialogPresenter& dialogs,
                           BrowserOpener& browser, const juce::URL& supportPage);
} // namespace Korvane
