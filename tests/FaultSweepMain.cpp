// The fault sweep as a program, for packages too large to sweep in every test run.
//   fault_sweep [--pages=124] [--shard=0/1]
// Prints each broken promise, then one line:
//   fault sweep: R runs, F false successes, U unrecoverable, W wrong messages
#include "FaultSweep.h"

#include <cstdio>
#include <cstring>
#include <string>

int main (int argc, char** argv)
{
    Korvane::Test::SweepOptions options;
    options.pages = 124;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp (argv[i], "--pages=", 8) == 0)
            options.pages = std::stoi (argv[i] + 8);
        else if (std::sscanf (argv[i], "--shard=%d/%d", &options.shard, &options.shardCount) != 2)
            return std::fprintf (stderr, "usage: fault_sweep [--pages=N] [--shard=i/n]\n"), 2;
    }

    if (options.pages < 1 || options.pages > 124 || options.shardCount < 1 || options.shard < 0
        || options.shard >= options.shardCount)
        return std::fprintf (stderr, "fault_sweep: pages 1..124, shard i/n with 0 <= i < n\n"), 2;

    const auto figures = Korvane::Test::runFaultSweep (options);

    for (const auto& line : figures.problems)
        std::printf ("%s\n", line.c_str());

    std::printf ("fault sweep: %d runs, %d false successes, %d unrecoverable, %d wrong messages\n", figures.runs,
                 figures.falseSuccesses, figures.unrecoverable, figures.wrongMessages);
    return figures.falseSuccesses == 0 && figures.unrecoverable == 0 && figures.wrongMessages == 0 ? 0 : 1;
}
