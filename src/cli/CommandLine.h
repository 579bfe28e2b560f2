#pragma once

#include "jobs/Environment.h"

#include <iosfwd>
#include <optional>

namespace Korvane::Cli
{
/** Whether the arguments name a command: any argument that is not an option does. Read
    before anything starts, to choose between the command line and the window. */
bool namesCommand (int argc, const char* const* argv, int first);

/** The arguments when no command is named: --help (-h) and --version print and give the
    exit code 0 (1 when the text could not be written); anything else is refused, with a
    hint, by the exit code 2. Without arguments it gives nothing: the window opens. */
std::optional<int> handleWindowArguments (int argc, const char* const* argv, int first, std::ostream& out,
                                          std::ostream& err);

/** Before the window opens: on Linux a window needs an X display, and without one JUCE
    cannot even measure the screen. Gives exit code 1 with a message that points to the
    command line when DISPLAY is not set; nothing when the window may open. */
std::optional<int> refuseWindowWithoutDisplay (std::ostream& err);

/** Runs the command that argv[first..argc) names, against the environment, and gives its
    exit code. The result goes to `out` (text, or one JSON document with --json), errors
    and progress to `err`. Call blockInterrupts() before any thread starts: Ctrl-C and
    SIGTERM then stop the command at its next check. Never needs a display. */
int runCommandLine (int argc, const char* const* argv, int first, const Environment& environment, std::ostream& out,
                    std::ostream& err);
} // namespace Korvane::Cli
