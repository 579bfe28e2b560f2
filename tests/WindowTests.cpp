// Shows the real application window on the (virtual) display.
#include "PlatformRig.h"

#include "app/ConfigToolApplication.h"
#include "ui/MainComponent.h"
#include "ui/NativeDialogs.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
/** Hands the application a simulated machine it does not own. */
struct BorrowedPlatform final : PlatformServices
{
    // Keeps only a reference, so the rig that owns the platform must outlive the application.
    explicit BorrowedPlatform (const Platform& p) : view (p) {}
    const Platform& platform() const override { return view; }
    const Platform& view;
};

// Returns the first top-level window that is a DocumentWindow, or null when none is left, as after
// shutdown.
juce::DocumentWindow* findDocumentWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = dynamic_cast<juce::DocumentWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return w;

    return nullptr;
}
} // namespace

TEST (Window, OpensCentredFixedSizeWithTheToolsTitleAndTheDeviceStatus)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PlatformRig rig;
    rig.attachNormal (16, 0x0285);

    // The application sees the rig's simulated platform while the rig keeps ownership of it.
    ConfigToolApplication app (std::make_unique<BorrowedPlatform> (rig.platform));
    app.initialise ({});

    auto* window = findDocumentWindow();
    ASSERT_NE (window, nullptr);

    EXPECT_EQ (window->getName(), "Korvane Config Tool (Beta) (v0.5.0)");
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_FALSE (window->isResizable());
    const auto style = window->getPeer()->getStyleFlags();
    // Each of these decorations must be present in the native peer's style flags.
    for (auto flag : { juce::ComponentPeer::windowHasMinimiseButton, juce::ComponentPeer::windowHasMaximiseButton,
                       juce::ComponentPeer::windowHasCloseButton, juce::ComponentPeer::windowHasTitleBar })
        EXPECT_NE (style & flag, 0) << flag;
    EXPECT_EQ (style & juce::ComponentPeer::windowIsResizable, 0);

    auto* content = window->getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 730);
    EXPECT_EQ (content->getHeight(), 660);

    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Centred horizontally within 2 pixels of the primary display's user area.
    EXPECT_NEAR (window->getBounds().getCentreX(), screen.getCentreX(), 2);

    // The status label is found by its component ID.
    auto* status = dynamic_cast<juce::Label*> (content->findChildWithID ("statusLabel"));
    ASSERT_NE (status, nullptr);
    EXPECT_EQ (status->getText(), "Pendel II connected. Firmware version 5.5");

    app.shutdown();
    // Shutdown removes the main window.
    EXPECT_EQ (findDocumentWindow(), nullptr);
}

TEST (Window, ANewerToolIsAnnouncedOnceAfterTheWindow)
{
    // Each case is the service's reply version and whether it counts as newer; 0.5.0 matches the
    // title's version and must not be announced.
    const std::pair<const char*, bool> replies[] = { { "0.6.0", true }, { "0.5.0", false } };

    for (auto [reply, announced] : replies)
    {
        juce::ScopedJuceInitialiser_GUI gui;
        PlatformRig rig;
        rig.service.setToolVersionReply (reply);

        ConfigToolApplication app (std::make_unique<BorrowedPlatform> (rig.platform));
        app.initialise ({});
        ASSERT_NE (findDocumentWindow(), nullptr);
        // Nothing is shown right after initialise, because the version answer arrives through the
        // message loop.
        EXPECT_TRUE (rig.dialogs.shown.empty()); // the window first, the answer later

        // Waits up to 10 s for an expected dialog, and 1 s to make sure no dialog appears when
        // none is expected.
        runMessageLoopUntil ([&] { return ! rig.dialogs.shown.empty(); }, announced ? 10000 : 1000);

        ASSERT_EQ (rig.dialogs.shown.size(), announced ? 1u : 0u) << reply;
        if (announced)
        {
            EXPECT_EQ (rig.dialogs.shown[0].request.title, "New version available");
            EXPECT_EQ (rig.dialogs.shown[0].request.message, "A new version of this tool is available: version 0.6.0");
        }

        // Exactly one version request is made per start, whatever the answer was.
        EXPECT_EQ (rig.service.requests(), std::vector<std::string> { "/versionchecker.php?software=2" }) << reply;
        app.shutdown();
    }
}

// The native box reports what JUCE gives for the pressed button; the presenter must turn
// it into the button's index, or "Close" would start what the first button starts.
TEST (Window, NativeDialogsReportTheIndexOfThePressedButton)
{
    const juce::StringArray labels { "Upgrade", "See Changelog", "Close" };

    // Covers every pressed index for boxes of one, two and three buttons.
    for (int count = 1; count <= 3; ++count)
    {
        for (int pressed = 0; pressed < count; ++pressed)
        {
            juce::ScopedJuceInitialiser_GUI gui;
            const auto title = "Dialog " + juce::String (count) + "/" + juce::String (pressed);
            juce::StringArray buttons;
            for (int b = 0; b < count; ++b)
                buttons.add (labels[b]);

            int reported = -1;
            NativeDialogPresenter presenter;
            presenter.show ({ juce::MessageBoxIconType::InfoIcon, title, "Which one?", buttons },
                            [&reported] (int index) { reported = index; });

            juce::TextButton* button = nullptr;
            // Finds the box by its unique title, then the pressed button by its label.
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                if (auto* box = juce::TopLevelWindow::getTopLevelWindow (i); box->getName() == title)
                    for (auto* child : box->getChildren())
                        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == buttons[pressed])
                            button = b;

            ASSERT_NE (button, nullptr) << title;
            button->triggerClick();
            // The callback arrives through the message loop, so the test waits for it.
            runMessageLoopUntil ([&reported] { return reported >= 0; }, 5000);
            EXPECT_EQ (reported, pressed) << title;
        }
    }

    // A result of 0 maps to the last index, here 2 of 3 buttons.
    EXPECT_EQ (buttonIndexFromResult (0, 3), 2) << "Escape is the last button, which starts nothing";
}
