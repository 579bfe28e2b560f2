#pragma once

#include <juce_core/juce_core.h>

namespace Korvane::Cli
{
/** The tool's --help: its commands and options. */
juce::String generalHelp();
/** `COMMAND --help`; a group's word alone lists its commands. */
juce::String commandHelp (const juce::String& command);
juce::String versionText();
} // namespace Korvane::Cli
