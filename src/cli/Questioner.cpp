#include "cli/Questioner.h"

#include "cli/Terminal.h"

#include <ostream>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <poll.h>
 #include <unistd.h>
#endif

namespace Korvane::Cli
{
namespace
{
    constexpr int answerWaitMs = 5 * 60 * 1000; // then the question counts as unanswered
    constexpr int sliceMs = 200;                // how soon an interrupt ends the wait

    /** Reads one line from stdin, waiting in slices; false when none came in time, stdin
        ended, or an interrupt came. */
    bool readAnswer (const std::atomic<bool>& interrupted, std::string& line)
    {
       #if JUCE_WINDOWS
        juce::ignoreUnused (interrupted);
        char c = 0;
        while (_read (0, &c, 1) == 1 && c != '\n')
            line += c;
        return true;
       #else
        for (int waited = 0; waited < answerWaitMs && ! interrupted; waited += sliceMs)
        {
            pollfd input { STDIN_FILENO, POLLIN, 0 };

            if (poll (&input, 1, sliceMs) <= 0)
                continue;

            char c = 0;
            // A terminal in its usual mode hands over whole lines, so this does not block.
            while (read (STDIN_FILENO, &c, 1) == 1)
            {
                if (c == '\n')
                    return true;
                line += c;
            }

            return false; // end of input
        }

        return false;
       #endif
    }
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
    const bool answered = readAnswer (interruptedFlag, line);

    if (interruptedFlag)
        return Answer::interrupted;

    if (! answered)
        err << std::endl;

    const auto answer = juce::String (line).trim().toLowerCase();
    return answered && (answer == "y" || answer == "yes") ? Answer::yes : Answer::no;
}
} // namespace Korvane::Cli
