// The soak: thousands of rounds of detect / load / save / firmware check through the
// tool's panel against the virtual device and the loopback firmware service, with one
// fault in every ten rounds. Built into the sanitizer build and run by scripts/soak.sh,
// where the leak checker reports at exit.
//   soak [rounds, default 10000] [--seed=N, default 1]
#include "SoakRun.h"

#include <chrono>
#include <cstdio>

using namespace Korvane::Soak;

namespace
{
struct Options
{
    int rounds = 10000;
    unsigned seed = 1;
};

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg.startsWith ("--seed="))
            options.seed = (unsigned) arg.fromFirstOccurrenceOf ("=", false, false).getLargeIntValue();
        else if (arg.containsOnly ("0123456789") && arg.isNotEmpty())
            options.rounds = arg.getIntValue();
        else
            return false;
    }

    return options.rounds > 0;
}

void printFigures (const Figures& f, int exchanges, double wallSeconds, unsigned seed)
{
    int faults = 0;
    juce::StringArray byKind;

    for (const auto& [kind, count] : f.faults)
    {
        faults += count;
        byKind.add (juce::String (kind) + " " + juce::String (count));
    }

    for (const auto& line : f.failureLines)
        std::printf ("FAILED %s\n", line.c_str());

    std::printf ("seed %u; device faults hit one of a round's %d exchanges\n", seed, exchanges);
    std::printf ("faults injected by kind: %s\n", byKind.joinIntoString (", ").toRawUTF8());
    std::printf ("faulted rounds in which every action still succeeded: %d; devices plugged back in after a round: %d\n",
                 f.faultsWithoutEffect, f.replugs);

    juce::StringArray means;

    for (int i = 0; i < actionCount; ++i)
        means.add (juce::String (actionName ((Action) i)) + " "
                   + juce::String (1000.0 * f.seconds[(size_t) i] / juce::jmax (1, f.performed[(size_t) i]), 1) + " ms");

    std::printf ("mean time per action: %s\n", means.joinIntoString (", ").toRawUTF8());
    std::printf ("soak: %d rounds, %d faults injected, %d failures, wall time %.0f s\n", f.rounds, faults, f.failures,
                 wallSeconds);
}
} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: soak [rounds] [--seed=N]\n");
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [start] { return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(); };
    bool ok = false;

    {
        SoakRun run (options.seed);

        if (! run.calibrate())
        {
            for (const auto& line : run.figures().failureLines)
                std::printf ("FAILED %s\n", line.c_str());

            std::printf ("soak: the clean first round failed; nothing counted\n");
            return 1;
        }

        // One round in every ten, at a random place in its ten, has a fault.
        int faultedRound = -1;

        for (int r = 0; r < options.rounds; ++r)
        {
            if (r % 10 == 0)
                faultedRound = r + std::uniform_int_distribution<int> (0, 9) (run.generator());

            run.round (r == faultedRound ? RoundFault::pick (run.generator(), run.exchangesPerRound()) : RoundFault {});

            if ((r + 1) % 1000 == 0)
                std::fprintf (stderr, "soak: %d rounds, %d failures, %.0f s\n", r + 1, run.figures().failures, elapsed());
        }

        printFigures (run.figures(), run.exchangesPerRound(), elapsed(), options.seed);
        ok = run.figures().failures == 0;
    }

    std::fflush (stdout);
    return ok ? 0 : 1;
}
