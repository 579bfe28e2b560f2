// The simulator edition: the tool's own application and panel on a machine with a
// virtual metronome attached and a loopback firmware service. Options: --model=1|16
// --firmware=5.2 --bootloader --old-bootloader --devices=N --service-firmware=5.2,5.3
// --newest-tool=0.5.0 --device-state=FILE --service-stall=silent|trickle
#include "SimulatedPlatform.h"

#include "app/ConfigToolApplication.h"

namespace
{
class SimulatorApplication final : public ConfigToolApplication
{
public:
    SimulatorApplication()
        : ConfigToolApplication (std::make_unique<Korvane::Sim::SimulatedPlatformServices> (
              Korvane::Sim::SimulatorOptions::fromArguments (getCommandLineParameterArray())))
    {
    }
};
} // namespace

START_JUCE_APPLICATION (SimulatorApplication)
