#include "app/PlatformServices.h"

#include "BuildSettings.h"
#include "device/JuceMidiBackend.h"
#include "device/LibusbBackend.h"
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
        LibusbBackend usb;
        JuceMidiBackend midi;
        NativeDialogPresenter dialogs;
        DefaultBrowserOpener browser;
        Platform view { { usb, midi, juce::URL (BuildSettings::serviceBaseUrl), thisTool() }, dialogs, browser,
                        quitApplication };
    };
} // namespace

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
