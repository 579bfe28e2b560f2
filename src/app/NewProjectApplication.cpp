#include "app/NewProjectApplication.h"

#include "BuildSettings.h"
#include "firmware/ServiceStream.h"
#include "ui/MainComponent.h"

NewProjectApplication::NewProjectApplication() : NewProjectApplication (Korvane::createRealPlatformServices()) {}

NewProjectApplication::NewProjectApplication (std::unique_ptr<Korvane::PlatformServices> platformServices)
    : services (std::move (platformServices))
{
}

NewProjectApplication::~NewProjectApplication()
{
    versionCheck = nullptr;
    mainWindow = nullptr;
}

void NewProjectApplication::initialise (const juce::String&)
{
    const auto title = getApplicationName() + " (v" + getApplicationVersion() + ")";
    mainWindow = nullptr;
    mainWindow = std::make_unique<MainWindow> (title, services->platform());
    startToolVersionCheck();
}

void NewProjectApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->setVisible (false);

    // After quit() nothing more is posted to the window, so an exchange ended here
    // delivers nothing; each one ends at once, and the process with them.
    quit();
    Korvane::cancelServiceRequests();
}

void NewProjectApplication::shutdown()
{
    versionCheck = nullptr;
    mainWindow = nullptr;
}

// The question goes to the service off the message thread, so the window responds at
// once even when the network hangs; a newer version is announced after the window.
void NewProjectApplication::startToolVersionCheck()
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

NewProjectApplication::MainWindow::MainWindow (const juce::String& title, const Korvane::Platform& platform)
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
}

NewProjectApplication::MainWindow::~MainWindow() = default;

void NewProjectApplication::MainWindow::closeButtonPressed()
{
    Korvane::quitApplication();
}
