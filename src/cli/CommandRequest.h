#pragma once

#include <juce_core/juce_core.h>

namespace Korvane::Cli
{
/** How a job's progress is shown on stderr. */
enum class ProgressStyle
{
    automatic, // a bar on a terminal, plain lines otherwise
    bar,
    lines,
    json,
    none
};

/** One command line, read but not yet run: the command's words, its operands and every
    option, whichever order they came in. */
struct CommandRequest
{
    juce::String command;        // "devices", "settings show", "click upload", ...
    juce::StringArray operands;  // what follows the command's words, options taken out
    bool help = false;           // --help after a command: that command's help
    bool json = false;
    bool quiet = false;
    ProgressStyle progress = ProgressStyle::automatic;

    bool watch = false;          // devices --watch: a line per arrival or departure until interrupted
    bool yes = false;
    bool force = false;
    juce::String slot;           // --slot, as typed
    juce::String outputPath;     // -o / --output
    bool fadeIn = true;
    bool fadeOut = true;
    bool normalize = true;
    bool resample = true;
};

/** The commands, each as its words; the first word alone names a group. */
const juce::StringArray& commandNames();

/** Reads argv[first..argc) into `request`; false leaves a usage error in `error`. An
    empty command with no error means the arguments named none. */
bool parseCommandRequest (int argc, const char* const* argv, int first, CommandRequest& request, juce::String& error);
} // namespace Korvane::Cli
