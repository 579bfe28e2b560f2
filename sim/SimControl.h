#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Korvane::Sim
{
/** The simulator edition's control: a named pipe (made if missing) from which a thread
    of its own reads lines such as "plug" or "unplug" and hands each, trimmed, to
    onLine on that thread. The pipe is held open for writing too, so that writers may
    come and go. Its waits are bounded; the destructor wakes the thread and joins it. */
class SimControl final : private juce::Thread
{
public:
    SimControl (const juce::File& fifo, std::function<void (const juce::String&)> onLine);
    ~SimControl() override;

    /** False, with the reason in error(), when the pipe could not be made or opened. */
    bool isOpen() const { return fd >= 0; }
    const juce::String& error() const { return openError; }

private:
    void run() override;
    void readLines();

    std::function<void (const juce::String&)> handleLine;
    int fd = -1;
    int wakePipe[2] { -1, -1 };
    juce::String openError;
    juce::String partialLine;
};
} // namespace Korvane::Sim
