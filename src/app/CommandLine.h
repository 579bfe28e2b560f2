#pragma once

#include <iosfwd>
#include <optional>

namespace Korvane
{
/** The tool's command line, read before JUCE starts and before anything opens a
    display: --help (-h) and --version print and give the exit code 0 (1 when the text
    could not be written); any other argument is refused, with a hint, by the exit
    code 2. Without arguments it gives nothing, and the tool opens its window. */
std::optional<int> handleCommandLine (int argc, const char* const* argv, std::ostream& out, std::ostream& err);
} // namespace Korvane
