#pragma once

#include "app/PlatformServices.h"
#include "app/RepaintFallback.h"
#include "app/ToolVersionCheck.h"
#include "app/X11EventPump.h"
#include "base/ToolIdentity.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The application object: one window holding the main panel. Several copies of the
    tool may run side by side. */
class ConfigToolApplication : public juce::JUCEApplication
{
public:
    /** The tool proper, on the real machine. */
    ConfigToolApplication();
    /** The same application on another platform (the simulator edition). */
    explicit ConfigToolApplication (std::unique_ptr<Korvane::PlatformServices> services);
    ~ConfigToolApplication() override;

    const juce::String getApplicationName() override { return Korvane::thisTool().name; }
    const juce::String getApplicationVersion() override { return Korvane::thisTool().version; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    /** Hides the window at once: a job still running ends at its next stop check
        before the process does. */
    void systemRequestedQuit() override;

    /** Runs the application that createApplication makes, with its window, until it
        quits; returns the process's exit code. */
    static int run (juce::JUCEApplicationBase* (*createApplication)(), int argc, char* argv[]);

    /** The window: native title bar, fixed size, centred, with the panel as content. */
    class MainWindow : public juce::DocumentWindow
    {
    public:
        MainWindow (const juce::String& title, const Korvane::Platform& platform);
        ~MainWindow() override;
        void closeButtonPressed() override;

    private:
        std::unique_ptr<Korvane::RepaintFallback> repaintFallback;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    void startToolVersionCheck();

    std::unique_ptr<Korvane::PlatformServices> services;
    std::unique_ptr<Korvane::X11EventPump> eventPump;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<Korvane::ToolVersionChecker> versionCheck;
};
