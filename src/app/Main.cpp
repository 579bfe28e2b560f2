// The tool proper on the real machine. A command (`korvane-config-tool devices`) runs on
// the command line with no display; otherwise the arguments are read before JUCE starts,
// so --help and --version answer without opening a display, and JUCE starts the
// application as START_JUCE_APPLICATION would.
#include "app/ConfigToolApplication.h"
#include "app/RealEnvironment.h"
#include "cli/CommandLine.h"
#include "cli/InterruptWatcher.h"

#include <iostream>

#if JUCE_LINUX
 #include <alsa/asoundlib.h>
#endif

namespace
{
juce::JUCEApplicationBase* createApplication()
{
    return new ConfigToolApplication();
}

#if JUCE_LINUX
// Without a sound card libasound prints every failed open of its MIDI sequencer to
// stderr, which the command line keeps for its own messages and progress.
void ignoreAlsaMessage (const char*, int, const char*, int, const char*, ...) {}
#endif

int runCommand (int argc, char* argv[])
{
    // Before libusb and the MIDI code start their threads, which inherit the mask.
    Korvane::Cli::blockInterrupts();

   #if JUCE_LINUX
    snd_lib_error_set_handler (ignoreAlsaMessage);
   #endif

    Korvane::RealEnvironment machine;
    return Korvane::Cli::runCommandLine (argc, argv, 1, machine.env, std::cout, std::cerr);
}
} // namespace

int main (int argc, char* argv[])
{
    if (Korvane::Cli::namesCommand (argc, argv, 1))
        return runCommand (argc, argv);

    if (const auto exitCode = Korvane::Cli::handleWindowArguments (argc, argv, 1, std::cout, std::cerr))
        return *exitCode;

    if (const auto exitCode = Korvane::Cli::refuseWindowWithoutDisplay (std::cerr))
        return *exitCode;

    return ConfigToolApplication::run (&createApplication, argc, argv);
}
