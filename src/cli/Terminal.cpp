#include "cli/Terminal.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
 #include <windows.h>
 #include <condition_variable>
 #include <mutex>
 #include <thread>
#else
 #include <poll.h>
 #include <unistd.h>
#endif

namespace Korvane::Cli
{
namespace
{
    constexpr int sliceMs = 200; // how soon an interrupt ends a wait for input

   #if JUCE_WINDOWS
    // Windows' _isatty is true for any character device, NUL and serial ports
    // included; only a console has a console mode.
    bool isConsole (DWORD stream)
    {
        DWORD mode = 0;
        return GetConsoleMode (GetStdHandle (stream), &mode) != 0;
    }

    /** Types Enter into the console, which ends a read waiting for a line there. */
    bool pressEnter (HANDLE console)
    {
        INPUT_RECORD keys[2] {};

        for (int i = 0; i < 2; ++i)
        {
            keys[i].EventType = KEY_EVENT;
            keys[i].Event.KeyEvent.bKeyDown = i == 0;
            keys[i].Event.KeyEvent.wRepeatCount = 1;
            keys[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
            keys[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
        }

        DWORD written = 0;
        return WriteConsoleInputW (console, keys, 2, &written) != 0 && written == 2;
    }
   #endif
} // namespace

bool stdinIsTerminal()
{
   #if JUCE_WINDOWS
    return isConsole (STD_INPUT_HANDLE);
   #else
    return isatty (STDIN_FILENO) != 0;
   #endif
}

bool stderrIsTerminal()
{
   #if JUCE_WINDOWS
    return isConsole (STD_ERROR_HANDLE);
   #else
    return isatty (STDERR_FILENO) != 0;
   #endif
}

#if JUCE_WINDOWS
// A console read cannot be waited for with a time limit: a reader thread takes the line,
// and when the time is up or an interrupt came, Enter is typed into the console for it,
// so that it ends and is joined.
bool readTerminalLine (const std::atomic<bool>& interrupted, int waitMs, std::string& line)
{
    const auto console = GetStdHandle (STD_INPUT_HANDLE);
    std::mutex lock;
    std::condition_variable lineEnded;
    bool ended = false, complete = false;
    std::string typed;
    HANDLE readerThread = nullptr; // for cancelling its read where Enter cannot be typed

    std::thread reader ([&]
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            DuplicateHandle (GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &readerThread, 0, FALSE,
                             DUPLICATE_SAME_ACCESS);
        }

        char c = 0;
        DWORD count = 0;
        bool gotLineEnd = false;

        while (ReadFile (console, &c, 1, &count, nullptr) && count == 1)
        {
            if (c == '\n')
            {
                gotLineEnd = true;
                break;
            }

            if (c != '\r')
                typed += c;
        }

        std::lock_guard<std::mutex> guard (lock);
        ended = true;
        complete = gotLineEnd;
        lineEnded.notify_all();
    });

    std::unique_lock<std::mutex> guard (lock);

    for (int waited = 0; waited < waitMs && ! ended && ! interrupted; waited += sliceMs)
        lineEnded.wait_for (guard, std::chrono::milliseconds (sliceMs), [&] { return ended; });

    const bool answered = ended && complete && ! interrupted;
    const bool stillReading = ! ended;
    guard.unlock();

    if (stillReading && ! pressEnter (console) && readerThread != nullptr)
        CancelSynchronousIo (readerThread);

    reader.join();

    if (readerThread != nullptr)
        CloseHandle (readerThread);

    if (answered)
        line = typed;

    return answered;
}
#else
bool readTerminalLine (const std::atomic<bool>& interrupted, int waitMs, std::string& line)
{
    for (int waited = 0; waited < waitMs && ! interrupted; waited += sliceMs)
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
}
#endif
} // namespace Korvane::Cli
