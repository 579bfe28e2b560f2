#pragma once

#include <atomic>
#include <string>

namespace Korvane::Cli
{
/** True when stdin, or stderr, is a terminal a person reads and types at: questions
    are asked and progress bars drawn only there. */
bool stdinIsTerminal();
bool stderrIsTerminal();

/** Reads one typed line from the terminal on stdin into `line`, without its line end.
    Gives up after `waitMs`, or within a fraction of a second once `interrupted` is set;
    false then, and when the input ended. */
bool readTerminalLine (const std::atomic<bool>& interrupted, int waitMs, std::string& line);
} // namespace Korvane::Cli
