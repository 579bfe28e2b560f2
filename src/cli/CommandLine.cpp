/*
 * Runs the tool's command-line mode and decides between it and the window. namesCommand makes the
 * choice before anything starts. Without a command, handleWindowArguments and
 * refuseWindowWithoutDisplay decide whether the window may open. runCommandLine parses the request
 * and answers usage errors and --help at once. Otherwise it builds the progress display,
 * questioner and runner around one shared interrupted flag, runs the command or the device watch
 * under an interrupt watcher, and then prints the result. Each path that writes output ends
 * through finished, so a failed write becomes exitFailed.
 */
#include "cli/CommandLine.h"

#include "InstallFacts.h"
#include "cli/CommandRunner.h"
#include "cli/HelpText.h"
#include "cli/InterruptWatcher.h"
#include "cli/Terminal.h"
#include "cli/TerminalProgress.h"

#include <ostream>

namespace Korvane::Cli
{
namespace
{
    // Output that could not be written (a closed pipe, a full disk) is a failure.
    int finished (std::ostream& out, int exitCode)
    {
        out.flush();
        // A stream in a failed state turns any code, even a success, into exitFailed.
        return out ? exitCode : exitFailed;
    }

    int usageError (const juce::String& error, std::ostream& err)
    {
        err << InstallFacts::commandName << ": " << error << "\n"
            << "Try '" << InstallFacts::commandName << " --help' for more information.\n";
        return exitUsage;
    }

    void printResult (const CommandRequest& request, const CommandResult& result, std::ostream& out, std::ostream& err)
    {
        // With --json the result always goes to stdout as one document, failures included. In text
        // mode failures go to stderr, with the command name only in front of usage errors, and
        // success messages are dropped by --quiet.
        if (request.json)
            out << toJson (request.command, result, request.watch);
        else if (! result.done())
            err << (result.exitCode == exitUsage ? InstallFacts::commandName + juce::String (": ") : juce::String())
                << result.message << "\n";
        else if (! request.quiet && result.message.isNotEmpty())
            out << result.message << "\n";
    }
    // devices --watch: each event as it comes, a line of text or one JSON object per line.
    void printEvent (const CommandRequest& request, const CommandResult& event, std::ostream& out)
    {
        if (request.quiet)
            return;

        if (request.json)
        {
            juce::DynamicObject::Ptr line = new juce::DynamicObject();
            line->setProperty ("status", event.message);

            // The event's fields are copied flat beside status, so a field named "status" would
            // replace the message.
            for (const auto& field : event.fields->getProperties())
                line->setProperty (field.name, field.value);

            out << juce::JSON::toString (juce::var (line.get()), true) << "\n";
        }
        else
        {
            // One line per event: a status of two lines (a bootloader's) is joined.
            out << event.message.replace ("\n", " ") << "\n";
        }

        // Each event is flushed at once, so a reader on a pipe sees it as it happens and not when
        // the watch ends.
        out.flush();
    }
} // namespace

bool namesCommand (int argc, const char* const* argv, int first)
{
    // The first argument that is a lone "-" or does not start with '-' counts. Example: "--json"
    // alone gives false and "--quiet devices" gives true, and the value in "-o out.wav" also
    // counts.
    for (int i = first; i < argc; ++i)
        if (argv[i][0] != '-' || argv[i][1] == '\0')
            return true;

    return false;
}

std::optional<int> handleWindowArguments (int argc, const char* const* argv, int first, std::ostream& out,
                                          std::ostream& err)
{
    // Holds the text function of the first of --help and --version; a later one never replaces it.
    juce::String (*text)() = nullptr; // the first of --help and --version wins

    for (int i = first; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        // Example: "--version --help" prints the version. Any other argument, even after these,
        // ends with a usage error and nothing is printed.
        if (argument == "--help" || argument == "-h")
            text = text != nullptr ? text : generalHelp;
        else if (argument == "--version")
            text = text != nullptr ? text : versionText;
        else
            return usageError ("unrecognised argument '" + argument + "'", err);
    }

    if (text == nullptr)
        return std::nullopt;

    out << text();
    return finished (out, exitDone);
}

std::optional<int> refuseWindowWithoutDisplay (std::ostream& err)
{
   #if JUCE_LINUX
    // An empty DISPLAY is treated the same as an unset one.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        err << InstallFacts::commandName << ": no display to open the window on (DISPLAY is not set).\n"
            << "Without a display, use a command: '" << InstallFacts::commandName << " --help' lists them.\n";
        return exitFailed;
    }
   #else
    juce::ignoreUnused (err);
   #endif

    return std::nullopt;
}

int runCommandLine (int argc, const char* const* argv, int first, const Environment& environment, std::ostream& out,
                    std::ostream& err)
{
    CommandRequest request;
    juce::String error;

    if (! parseCommandRequest (argc, argv, first, request, error))
    {
        // --json may come after the fault, so the whole line is looked at.
        if (! juce::StringArray (argv + first, argc - first).contains ("--json"))
            return usageError (error, err);

        // request.command holds only as much as the parse read before it failed, possibly nothing.
        out << toJson (request.command, CommandResult::failure (exitUsage, error));
        return finished (out, exitUsage);
    }

    if (request.help)
    {
        out << commandHelp (request.command);
        return finished (out, exitDone);
    }

    // --quiet turns progress off whatever --progress asked for.
    TerminalProgress progress (err, request.quiet ? ProgressStyle::none : request.progress, stderrIsTerminal());
    // The same flag reaches both the questioner and the interrupt handler below.
    std::atomic<bool> interrupted { false };
    TerminalQuestioner questioner (err, interrupted);
    CommandRunner runner (environment, progress, questioner);

    CommandResult result;
    {
        InterruptWatcher watcher ([&]
        {
            // exchange prints the notice only on the first interrupt, but runner.interrupt is
            // called on every one.
            if (! interrupted.exchange (true))
                err << "\nInterrupted: stopping after the current exchange with the device..." << std::endl;

            runner.interrupt();
        });

        // The watcher's scope covers only the running command; it is gone before progress finishes
        // and the result prints.
        if (request.watch)
            result = runner.watchDevices ([&] (const CommandResult& event) { printEvent (request, event, out); });
        else
            result = runner.run (request);
    }

    // Progress finishes before the result is printed, so output on stderr is closed off before any
    // message follows it.
    progress.finish();
    printResult (request, result, out, err);
    return finished (out, result.exitCode);
}
} // namespace Korvane::Cli
