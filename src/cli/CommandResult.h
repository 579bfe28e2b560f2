#pragma once

#include <juce_core/juce_core.h>

namespace Korvane::Cli
{
/** The command line's exit codes. */
enum ExitCode
{
    exitDone = 0,
    exitFailed = 1,        // the operation failed; the message is the one the window shows
    exitUsage = 2,
    exitNoUsableDevice = 3, // none, several, an old bootloader, firmware too old
    exitInterrupted = 130
};

/** What a command ends with: its exit code, the message for the user, and the fields of
    its JSON document (the runner adds "ok", "exitCode" and the message). */
struct CommandResult
{
    int exitCode = exitDone;
    juce::String message;          // stdout when done, stderr otherwise (text mode)
    juce::DynamicObject::Ptr fields = new juce::DynamicObject();

    bool done() const { return exitCode == exitDone; }
    CommandResult& set (const juce::Identifier& name, const juce::var& value)
    {
        fields->setProperty (name, value);
        return *this;
    }

    static CommandResult failure (int code, const juce::String& text)
    {
        CommandResult r;
        r.exitCode = code;
        r.message = text;
        return r;
    }
};

/** The JSON document of a result: its fields, then "ok", "exitCode", and "message" (when
    done) or "error"; on one line for a stream of JSON lines. */
juce::String toJson (const juce::String& command, const CommandResult& result, bool oneLine = false);
} // namespace Korvane::Cli
