#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <iosfwd>

namespace Korvane::Cli
{
/** Asks the user to confirm what a command is about to do to the device. */
class Questioner
{
public:
    enum class Answer { yes, no, noTerminal, interrupted };

    virtual ~Questioner() = default;
    virtual Answer ask (const juce::String& question) = 0;
};

/** Asks on the terminal: the question on stderr, the answer read from stdin, which must
    be a terminal. The wait is bounded, and an interrupt ends it. */
class TerminalQuestioner final : public Questioner
{
public:
    TerminalQuestioner (std::ostream& prompts, const std::atomic<bool>& interrupted);
    Answer ask (const juce::String& question) override;

private:
    std::ostream& err;
    const std::atomic<bool>& interruptedFlag;
};
} // namespace Korvane::Cli
