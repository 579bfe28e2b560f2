/*
 * Builds a command's JSON text: its name, "ok", the exit code, and "message" or "error", then the
 * command's own fields, with a trailing newline.
 */
#include "cli/CommandResult.h"

namespace Korvane::Cli
{
juce::String toJson (const juce::String& command, const CommandResult& result, bool oneLine)
{
    juce::DynamicObject::Ptr document = new juce::DynamicObject();
    document->setProperty ("command", command);
    document->setProperty ("ok", result.done());
    document->setProperty ("exitCode", result.exitCode);
    document->setProperty (result.done() ? "message" : "error", result.message);

    // A field named like an earlier key replaces that key's value.
    for (const auto& field : result.fields->getProperties())
        document->setProperty (field.name, field.value);

    return juce::JSON::toString (juce::var (document.get()), oneLine) + "\n";
}
} // namespace Korvane::Cli
