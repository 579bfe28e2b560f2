#pragma once

#include <functional>
#include <memory>

namespace Korvane::Cli
{
/** Ctrl-C and SIGTERM for the command line. Blocked in every thread before the first one
    starts (libusb and the MIDI code start their own); one watcher thread takes them and
    calls back there, so that no work ever happens in a signal handler. */
void blockInterrupts();

class InterruptWatcher
{
public:
    /** `onInterrupt` is called on the watcher's thread, once per signal. */
    explicit InterruptWatcher (std::function<void()> onInterrupt);
    ~InterruptWatcher();

private:
    struct Thread;
    std::unique_ptr<Thread> thread;
};
} // namespace Korvane::Cli
