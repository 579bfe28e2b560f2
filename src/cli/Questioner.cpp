/*
 * Asks a yes/no question: prompt on the given stream, one stdin line read under the shared
 * interrupt flag; only a trimmed y or yes, in any case, counts as yes.
 */
#include "cli/Questioner.h"

#include "cli/Terminal.h"

#include <ostream>

namespace Korvane::Cli
{
namespace
{
    constexpr int answerWaitMs = 5 * 60 * 1000; // then the question counts as unanswered
} // namespace

TerminalQuestioner::TerminalQuestioner (std::ostream& prompts, const std::atomic<bool>& interrupted)
    : err (prompts), interruptedFlag (interrupted)
{
}

Questioner::Answer TerminalQuestioner::ask (const juce::String& question)
{
    if (! stdinIsTerminal())
        return Answer::noTerminal;

    err << question << " [y/N] " << std::flush;
    std::string line;
    const bool answered = readTerminalLine (interruptedFlag, answerWaitMs, line);

    // The interrupt is checked first, so it wins even over a line already typed.
    if (interruptedFlag)
        return Answer::interrupted;

    if (! answered)
        err << std::endl;

    const auto answer = juce::String (line).trim().toLowerCase();
    return answered && (answer == "y" || answer == "yes") ? Answer::yes : Answer::no;
}
} // namespace Korvane::Cli
