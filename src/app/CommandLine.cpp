/*
 * Reads the window program's arguments before anything else starts. Each argument must be --help,
 * -h or --version, and the first of these seen picks the text to print. Any other argument ends
 * parsing at once with a message on err and exit code 2, even after a recognised option. With no
 * options, nullopt tells the caller to go on.
 */
#include "app/CommandLine.h"

#include "InstallFacts.h"

#include <ostream>
#include <string_view>

namespace Korvane
{
namespace
{
    void printHelp (std::ostream& out)
    {
        out << "Usage: " << InstallFacts::commandName << " [OPTION]\n"
            << "Configures a Korvane USB metronome (Cadenzor, Pendel II): its click settings,\n"
               "custom clicks and firmware. Without an option it opens the tool's window.\n"
               "\n"
               "  -h, --help     print this help and exit\n"
               "      --version  print the version and exit\n"
               "\n"
               "The logged-in user may open the device once its udev rule is installed:\nthe "
            << InstallFacts::packageName << " package puts it in\n" << InstallFacts::udevRulePath << ".\n";
    }

    void printVersion (std::ostream& out)
    {
        out << InstallFacts::commandName << ' ' << InstallFacts::toolVersion << '\n'
            << "License GPL-3.0-or-later <https://www.gnu.org/licenses/gpl-3.0.html>.\n"
               "This is free software: you are free to change and redistribute it.\n"
               "There is NO WARRANTY, to the extent permitted by law.\n";
    }

    // Output that could not be written (a closed pipe, a full disk) is a failure.
    int finished (std::ostream& out)
    {
        out.flush();
        // Flush fails by setting badbit, so this check covers a write that only failed when the
        // buffer was flushed.
        return out ? 0 : 1;
    }
} // namespace

std::optional<int> handleCommandLine (int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    void (*print) (std::ostream&) = nullptr; // the first of --help and --version wins

    for (int i = 1; i < argc; ++i)
    {
        const std::string_view argument = argv[i];

        if (argument == "--help" || argument == "-h")
        {
            // For example, `--version -h` prints the version, since a later option never replaces
            // the first.
            print = print != nullptr ? print : printHelp;
        }
        else if (argument == "--version")
        {
            print = print != nullptr ? print : printVersion;
        }
        else
        {
            // Refusal wins over an earlier --help: `-h -x` prints no help and returns 2.
            err << InstallFacts::commandName << ": unrecognised argument '" << argument << "'\n"
                << "Try '" << InstallFacts::commandName << " --help' for more information.\n";
            return 2;
        }
    }

    if (print == nullptr)
        return std::nullopt;

    print (out);
    return finished (out);
}
} // namespace Korvane
