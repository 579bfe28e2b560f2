#include "cli/Terminal.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <unistd.h>
#endif

namespace Korvane::Cli
{
namespace
{
   #if JUCE_WINDOWS
    // Windows' _isatty is true for any character device, NUL and serial ports
    // included; only a console has a console mode.
    bool isConsole (DWORD stream)
    {
        DWORD mode = 0;
        return GetConsoleMode (GetStdHandle (stream), &mode) != 0;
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
} // namespace Korvane::Cli
