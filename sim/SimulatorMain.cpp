// The simulator edition: the tool on a machine with a virtual metronome attached and a
// loopback firmware service. Its own options come first: --model=1|16 --firmware=5.2
// --bootloader --old-bootloader --devices=N --service-firmware=5.2,5.3
// --newest-tool=0.5.0 --device-state=FILE --service-stall=silent|trickle --control=FIFO.
// A command after them runs on the command line against the virtual device, with no
// display; without one the window opens.
#include "SimulatedPlatform.h"

#include "app/ConfigToolApplication.h"
#include "cli/CommandLine.h"
#include "cli/InterruptWatcher.h"

#include <iostream>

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

juce::JUCEApplicationBase* createApplication()
{
    return new SimulatorApplication();
}

int runCommand (int argc, char* argv[], int first)
{
    using namespace Korvane;
    Cli::blockInterrupts();
    const auto options = Sim::SimulatorOptions::fromArguments (juce::StringArray (argv + 1, first - 1));
    Sim::SimulatedMachine machine (options);
    return Cli::runCommandLine (argc, argv, first, machine.environment(), std::cout, std::cerr);
}
} // namespace

int main (int argc, char* argv[])
{
    const int first = 1 + Korvane::Sim::SimulatorOptions::countLeadingOptions (argc, argv, 1);

    if (Korvane::Cli::namesCommand (argc, argv, first))
        return runCommand (argc, argv, first);

    if (const auto exitCode = Korvane::Cli::handleWindowArguments (argc, argv, first, std::cout, std::cerr))
        return *exitCode;

    if (const auto exitCode = Korvane::Cli::refuseWindowWithoutDisplay (std::cerr))
        return *exitCode;

    return ConfigToolApplication::run (&createApplication, argc, argv);
}
