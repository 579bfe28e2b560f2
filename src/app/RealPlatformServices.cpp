/*
 * Builds the real machine's Platform. The services object owns the environment, dialogs, browser
 * opener and audio output, and the view refers to each of them.
 */
#include "app/PlatformServices.h"

#include "app/RealEnvironment.h"
#include "ui/DefaultAudioOutput.h"
#include "ui/NativeDialogs.h"

namespace Korvane
{
namespace
{
    class RealPlatformServices final : public PlatformServices
    {
    public:
        const Platform& platform() const override { return view; }

    private:
        RealEnvironment machine;
        NativeDialogPresenter dialogs;
        DefaultBrowserOpener browser;
        DefaultAudioOutput audio;
        // Declared last because members are built in declaration order, and this one binds
        // references to all the others.
        Platform view { machine.env, dialogs, browser, quitApplication, audio };
    };
} // namespace

// Does nothing when no JUCE application exists.
void quitApplication()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

std::unique_ptr<PlatformServices> createRealPlatformServices()
{
    return std::make_unique<RealPlatformServices>();
}
} // namespace Korvane
