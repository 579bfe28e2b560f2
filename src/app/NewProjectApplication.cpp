#include "app/NewProjectApplication.h"

#include "ui/MainComponent.h"

NewProjectApplication::NewProjectApplication() : NewProjectApplication (Korvane::createRealPlatformServices()) {}

NewProjectApplication::NewProjectApplication (std::unique_ptr<Korvane::PlatformServices> platformServices)
    : services (std::move (platformServices))
{
}

NewProjectApplication::~NewProjectApplication()
{
    mainWindow = nullptr;
}

void NewProjectApplication::initialise (const juce::String&)
{
    const auto title = getApplicationName() + " (v" + getApplicationVersion() + ")";
    mainWindow = nullptr;
    mainWindow = std::make_unique<MainWindow> (title, services->platform());
    startToolVersionCheck();
}

void NewProjectApplication::shutdown()
{
    mainWindow = nullptr;
}

void NewProjectApplication::startToolVersionCheck()
{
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
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
