#include "cli/InterruptWatcher.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

#if JUCE_WINDOWS
 #include <mutex>
 #include <windows.h>
#else
 #include <csignal>
 #include <pthread.h>
 #include <ctime>
#endif

namespace Korvane::Cli
{
#if JUCE_WINDOWS
namespace
{
    // Windows runs console handlers on threads of their own, which may still be running
    // when the watcher goes: the lock lets the watcher wait for one to finish.
    std::mutex windowsHandlerLock;
    std::function<void()>* windowsHandler = nullptr;

    BOOL WINAPI onConsoleEvent (DWORD event)
    {
        if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
            return FALSE;

        std::lock_guard<std::mutex> guard (windowsHandlerLock);

        if (windowsHandler != nullptr)
            (*windowsHandler)();

        return TRUE;
    }
} // namespace

struct InterruptWatcher::Thread
{
    std::function<void()> handler;
};

void blockInterrupts() {}

InterruptWatcher::InterruptWatcher (std::function<void()> onInterrupt)
    : thread (std::make_unique<Thread> (Thread { std::move (onInterrupt) }))
{
    {
        std::lock_guard<std::mutex> guard (windowsHandlerLock);
        windowsHandler = &thread->handler;
    }

    SetConsoleCtrlHandler (onConsoleEvent, TRUE);
}

InterruptWatcher::~InterruptWatcher()
{
    SetConsoleCtrlHandler (onConsoleEvent, FALSE);
    std::lock_guard<std::mutex> guard (windowsHandlerLock);
    windowsHandler = nullptr;
}
#else
namespace
{
    constexpr int wakeSignal = SIGUSR1; // ends the watcher when the command is done

    sigset_t watchedSignals()
    {
        sigset_t set;
        sigemptyset (&set);
        sigaddset (&set, SIGINT);
        sigaddset (&set, SIGTERM);
        sigaddset (&set, wakeSignal);
        return set;
    }
} // namespace

struct InterruptWatcher::Thread
{
    std::atomic<bool> done { false };
    std::thread worker;
};

void blockInterrupts()
{
    const auto set = watchedSignals();
    pthread_sigmask (SIG_BLOCK, &set, nullptr);
}

InterruptWatcher::InterruptWatcher (std::function<void()> onInterrupt)
    : thread (std::make_unique<Thread>())
{
    // The watcher inherits this mask, so that its wake-up signal can never end the
    // process, even where blockInterrupts() was not called first (a test).
    blockInterrupts();
    thread->worker = std::thread ([state = thread.get(), handler = std::move (onInterrupt)]
    {
        const auto set = watchedSignals();
        const timespec slice { 1, 0 }; // bounded, though the wake signal ends it sooner

        while (! state->done)
        {
            const int signal = sigtimedwait (&set, nullptr, &slice);

            if ((signal == SIGINT || signal == SIGTERM) && ! state->done)
                handler();
        }
    });
}

InterruptWatcher::~InterruptWatcher()
{
    thread->done = true;
    pthread_kill (thread->worker.native_handle(), wakeSignal);
    thread->worker.join();
}
#endif
} // namespace Korvane::Cli
