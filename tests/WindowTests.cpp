// Shows the real application window on the (virtual) display.
#include "PlatformRig.h"

#include "app/NewProjectApplication.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
/** Hands the application a simulated machine it does not own. */
struct BorrowedPlatform final : PlatformServices
{
    explicit BorrowedPlatform (const Platform& p) : view (p) {}
    const Platform& platform() const override { return view; }
    const Platform& view;
};
} // namespace

TEST (Window, OpensCentredFixedSizeWithTheToolsTitleAndTheDeviceStatus)
{
    juce::ScopedJuceInitialiser_GUI gui;
    deviceSeenAtLastRefresh = false;
    PlatformRig rig;
    rig.attachNormal (16, 0x0285);

    NewProjectApplication app (std::make_unique<BorrowedPlatform> (rig.platform));
    app.initialise ({});

    ASSERT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 1);
    auto* window = dynamic_cast<juce::DocumentWindow*> (juce::TopLevelWindow::getTopLevelWindow (0));
    ASSERT_NE (window, nullptr);

    EXPECT_EQ (window->getName(), "Korvane Config Tool (Beta) (v0.5.0)");
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_FALSE (window->isResizable());
    EXPECT_EQ (window->getTitleBarButtonsRequired(), juce::DocumentWindow::allButtons);

    auto* content = window->getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 730);
    EXPECT_EQ (content->getHeight(), 660);

    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_NEAR (window->getBounds().getCentreX(), screen.getCentreX(), 2);

    auto* status = dynamic_cast<juce::Label*> (content->findChildWithID ("statusLabel"));
    ASSERT_NE (status, nullptr);
    EXPECT_EQ (status->getText(), "Pendel II connected. Firmware version 5.5");

    app.shutdown();
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
}
