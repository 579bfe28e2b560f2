/*
 * Turns an argument vector into a CommandRequest in one pass. Options are read wherever they
 * appear, the first plain word is the command, a second word is appended when the first names a
 * group, and the rest become operands. After the pass, the request is checked against the command
 * list. --watch is allowed only with devices, and a bare group only together with --help.
 */
#include "cli/CommandRequest.h"

namespace Korvane::Cli
{
namespace
{
    bool readProgressStyle (const juce::String& value, ProgressStyle& style)
    {
        // Names match exactly and case-sensitively. "automatic" has no spelling here, so it can
        // only ever be the default.
        static const std::pair<const char*, ProgressStyle> styles[] = {
            { "bar", ProgressStyle::bar }, { "lines", ProgressStyle::lines },
            { "json", ProgressStyle::json }, { "none", ProgressStyle::none } };

        for (const auto& [name, s] : styles)
            if (value == name)
                return (style = s), true;

        return false;
    }

    bool isGroup (const juce::String& word)
    {
        // These are the groups whose commands take two words, such as "settings show".
        return word == "settings" || word == "firmware" || word == "click";
    }

    /** An option that takes a value, given as "--name=value" or as the next argument. */
    bool takeValue (const juce::String& argument, const char* name, int argc, const char* const* argv, int& i,
                    juce::String& value, juce::String& error)
    {
        const juce::String longName (name);

        // Example: "--slot=U.2" gives "U.2" here, while "--slot U.2" takes the next argument
        // below.
        if (argument.startsWith (longName + "="))
        {
            // "--output=" gives an empty value, whereas the separate form always needs an argument
            // to follow.
            value = argument.fromFirstOccurrenceOf ("=", false, false);
            return true;
        }

        // The next argument is taken even if it starts with '-', so "--slot --json" sets the slot
        // to "--json".
        if (i + 1 >= argc)
        {
            error = "option '" + argument + "' needs a value";
            return false;
        }

        value = juce::String::fromUTF8 (argv[++i]);
        return true;
    }

    /** One option; false with `error` set for an unknown one or a bad value. */
    bool readOption (const juce::String& argument, int argc, const char* const* argv, int& i,
                     CommandRequest& request, juce::String& error)
    {
        // Value options compare only the part before '=', so "--slot" and "--slot=U.1" both match.
        // Flags compare the whole argument, so "--json=1" is unknown.
        const auto name = argument.upToFirstOccurrenceOf ("=", false, false);

        if (argument == "--json")               request.json = true;
        else if (argument == "--quiet" || argument == "-q") request.quiet = true;
        else if (argument == "--help" || argument == "-h")  request.help = true;
        else if (argument == "--yes" || argument == "-y")   request.yes = true;
        else if (argument == "--force")         request.force = true;
        else if (argument == "--watch")         request.watch = true;
        else if (argument == "--no-fade-in")    request.fadeIn = false;
        else if (argument == "--no-fade-out")   request.fadeOut = false;
        else if (argument == "--no-normalize")  request.normalize = false;
        else if (argument == "--no-resample")   request.resample = false;
        else if (name == "--slot")              return takeValue (argument, "--slot", argc, argv, i, request.slot, error);
        else if (name == "--output")            return takeValue (argument, "--output", argc, argv, i, request.outputPath, error);
        else if (argument == "-o")              return takeValue (argument, "-o", argc, argv, i, request.outputPath, error);
        else if (name == "--progress")
        {
            // Only the "=" form is read: "--progress bar" gives an empty value here and is
            // refused.
            if (! readProgressStyle (argument.fromFirstOccurrenceOf ("=", false, false), request.progress))
                return (error = "option '" + argument + "': use --progress=bar, lines, json or none"), false;
        }
        else
        {
            error = "unrecognised option '" + argument + "'";
            return false;
        }

        return true;
    }
} // namespace

const juce::StringArray& commandNames()
{
    // Two-word entries match a command whose words were joined with one space during parsing.
    static const juce::StringArray names { "devices", "settings show", "settings set", "firmware list",
                                           "firmware check", "firmware update", "click prepare",
                                           "click upload", "factory-reset" };
    return names;
}

bool parseCommandRequest (int argc, const char* const* argv, int first, CommandRequest& request, juce::String& error)
{
    bool optionsEnded = false; // after "--" every argument is an operand (a file named "-x")

    for (int i = first; i < argc; ++i)
    {
        const auto argument = juce::String::fromUTF8 (argv[i]);

        if (! optionsEnded && argument == "--")
            optionsEnded = true;
        else if (! optionsEnded && argument.startsWith ("-") && argument.length() > 1)
        {
            if (! readOption (argument, argc, argv, i, request, error))
                return false;
        }
        else if (request.command.isEmpty())
            request.command = argument;
        else if (isGroup (request.command) && ! request.command.containsChar (' '))
            request.command << ' ' << argument;
        else
            request.operands.add (argument);
    }

    // An empty command passes here, so "--watch" alone is left for the caller rather than refused.
    if (request.watch && request.command != "devices" && request.command.isNotEmpty())
    {
        error = "option '--watch' is for 'devices' only";
        return false;
    }

    // An empty command succeeds so the caller can decide. "settings --help" passes to show the
    // group's help. "settings" alone fails as needing a subcommand, and "settings frob" fails as
    // unknown.
    if (request.command.isEmpty() || commandNames().contains (request.command)
        || (isGroup (request.command) && request.help))
        return true;

    error = isGroup (request.command) ? "'" + request.command + "' needs a subcommand"
                                      : "unknown command '" + request.command + "'";
    return false;
}
} // namespace Korvane::Cli
