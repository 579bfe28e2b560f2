#include "SimControl.h"

#if JUCE_WINDOWS

// Windows has no named pipes in the file system to write lines into with echo: the
// control is a Linux feature of the simulator edition, and says so when asked for.
namespace Korvane::Sim
{
SimControl::SimControl (const juce::File& fifo, std::function<void (const juce::String&)> onLine)
    : juce::Thread ("Simulator control"), handleLine (std::move (onLine))
{
    openError = "cannot use " + fifo.getFullPathName() + ": the control pipe is not available on Windows";
}

SimControl::~SimControl() = default;
void SimControl::run() {}
void SimControl::readLines() {}
} // namespace Korvane::Sim

#else

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvane::Sim
{
SimControl::SimControl (const juce::File& fifo, std::function<void (const juce::String&)> onLine)
    : juce::Thread ("Simulator control"), handleLine (std::move (onLine))
{
    const auto path = fifo.getFullPathName();

    if (! fifo.exists() && mkfifo (path.toRawUTF8(), 0600) != 0)
    {
        openError = "cannot make the pipe " + path + ": " + juce::String (std::strerror (errno));
        return;
    }

    struct stat info {};

    if (stat (path.toRawUTF8(), &info) != 0 || ! S_ISFIFO (info.st_mode))
    {
        openError = path + " is not a named pipe";
        return;
    }

    // Read and write: the pipe never reports its end when a writer closes it.
    fd = open (path.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0 || pipe (wakePipe) != 0)
    {
        openError = "cannot open the pipe " + path + ": " + juce::String (std::strerror (errno));
        return;
    }

    startThread();
}

SimControl::~SimControl()
{
    signalThreadShouldExit();

    if (wakePipe[1] >= 0)
    {
        const char wake = 0;
        [[maybe_unused]] const auto written = write (wakePipe[1], &wake, 1);
    }

    waitForThreadToExit (-1);

    for (int d : { fd, wakePipe[0], wakePipe[1] })
        if (d >= 0)
            close (d);
}

void SimControl::run()
{
    while (! threadShouldExit())
    {
        pollfd watched[2] { { fd, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };

        // Sleeps until a line or the wake-up comes; the timeout only bounds the wait.
        if (poll (watched, 2, 10000) > 0 && (watched[0].revents & POLLIN) != 0)
            readLines();
    }
}

void SimControl::readLines()
{
    char buffer[256];

    for (;;)
    {
        const auto got = read (fd, buffer, sizeof (buffer));

        if (got <= 0)
            return;

        partialLine += juce::String::fromUTF8 (buffer, (int) got);

        // A line never grows without end: a writer that sends no newline is cut short.
        while (partialLine.containsChar ('\n') || partialLine.length() > 1024)
        {
            const auto line = partialLine.upToFirstOccurrenceOf ("\n", false, false);
            partialLine = partialLine.fromFirstOccurrenceOf ("\n", false, false);

            if (line.trim().isNotEmpty())
                handleLine (line.trim());
        }
    }
}
} // namespace Korvane::Sim

#endif
