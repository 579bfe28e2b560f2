#pragma once

namespace Korvane::Cli
{
/** True when stdin, or stderr, is a terminal a person reads and types at: questions
    are asked and progress bars drawn only there. */
bool stdinIsTerminal();
bool stderrIsTerminal();
} // namespace Korvane::Cli
