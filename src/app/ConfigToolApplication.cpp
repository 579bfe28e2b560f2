#include "app/ConfigToolApplication.h"

#include "BuildSettings.h"
#include "firmware/ServiceStream.h"
#include "ui/MainComponent.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif

ConfigToolApplication::ConfigToolApplication() : ConfigToolApplication (Korvane::createRealPlatformServices()) {}

ConfigToolApplication::ConfigToolApplication (std::unique_ptr<Korvane::PlatformServices> platformServices)
    : services (std::move (platformServices))
{
}

ConfigToolApplication::~ConfigToolApplication()
{
    versionCheck = nullptr;
    mainWindow = nullptr;
    eventPump = nullptr;
}

int ConfigToolApplication::run (juce::JUCEApplicationBase* (*createApplication)(), int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = createApplication;
   #if JUCE_WINDOWS
    // The program is a console program, so that its commands print where they were
    // typed. Started from the Start menu it gets a console of its own, which the
    // window does not need: it is let go (a console shared with a prompt stays).
    DWORD consoleProcesses[2] {};
    if (GetConsoleProcessList (consoleProcesses, 2) == 1)
        FreeConsole();

    // JUCE reads the arguments from Windows' own command line there.
    juce::ignoreUnused (argc, argv);
    return juce::JUCEApplicationBase::main();
   #else
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
   #endif
}

void ConfigToolApplication::initialise (const juce::String&)
{
    const auto title = getApplicationName() + " (v" + getApplicationVersion() + ")";
    mainWindow = nullptr;
    eventPump = std::make_unique<Korvane::X11EventPump>();
    mainWindow = std::make_unique<MainWindow> (title, services->platform());
    startToolVersionCheck();
}

void ConfigToolApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->setVisible (false);

    // After quit() nothing more is posted to the window, so an exchange ended here
    // delivers nothing; each one ends at once, and the process with them.
    quit();
    Korvane::cancelServiceRequests();
}

void ConfigToolApplication::shutdown()
{
    versionCheck = nullptr;
    mainWindow = nullptr;
    eventPump = nullptr;
}

// The question goes to the service off the message thread, so the window responds at
// once even when the network hangs; a newer version is announced after the window.
void ConfigToolApplication::startToolVersionCheck()
{
    const auto& platform = services->platform();
    versionCheck = std::make_unique<Korvane::ToolVersionChecker> (
        platform.env.serviceBase, getApplicationVersion(), [&platform] (const juce::String& newerVersion)
        {
            Korvane::showNewVersionDialog (newerVersion, platform.dialogs, platform.browser,
                                           juce::URL (Korvane::BuildSettings::supportPageUrl));
        });
    versionCheck->start();
}

ConfigToolApplication::MainWindow::MainWindow (const juce::String& title, const Korvane::Platform& platform)
    : DocumentWindow (title,
                      juce::Desktop::getInstance().getDefaultLookAndFeel()
                          .findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent (platform), true);
    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    repaintFallback = std::make_unique<Korvane::RepaintFallback> (*this);
}

ConfigToolApplication::MainWindow::~MainWindow() = default;

void ConfigToolApplication::MainWindow::closeButtonPressed()
{
    Korvane::quitApplication();
}
