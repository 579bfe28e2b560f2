/*
 * Assembles the simulator edition's platform: the simulated machine, native dialogs, browser
 * opening and the computer's real audio output.
 */
#include "SimulatedPlatform.h"

#include "ui/DefaultAudioOutput.h"
#include "ui/NativeDialogs.h"

namespace Korvane::Sim
{
// view is built last, after every member it refers to.
SimulatedPlatformServices::SimulatedPlatformServices (const SimulatorOptions& options)
    : machine (options),
      dialogs (std::make_unique<NativeDialogPresenter>()),
      browser (std::make_unique<DefaultBrowserOpener>()),
      audio (std::make_unique<DefaultAudioOutput>()),
      view (std::make_unique<Platform> (Platform { machine.environment(), *dialogs, *browser, quitApplication, *audio }))
{
}

SimulatedPlatformServices::~SimulatedPlatformServices() = default;
} // namespace Korvane::Sim
