#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Korvane::Test
{
/** What a fault sweep found. A false success is a job that reported success (or said
    "was successful") while the device did not hold the new firmware; an unrecoverable
    run left the device where a clean update could not complete. */
struct SweepFigures
{
    int runs = 0;
    int falseSuccesses = 0;
    int unrecoverable = 0;
    int wrongMessages = 0;   // a failure message that is not the one for the fault injected
    std::vector<std::string> problems; // one line per run that broke a promise
};

struct SweepOptions
{
    int pages = 2;        // pages of the package being installed
    int shard = 0;        // this process runs the runs whose number % shardCount == shard
    int shardCount = 1;
};

/** Runs a whole firmware update once for every exchange k of a clean update and every
    way the device can fail at it (time-out, a reply after the time-out, disappearance,
    wrong reply word, CRC mismatch), each followed by a clean update from wherever the device was left. */
SweepFigures runFaultSweep (const SweepOptions& options);
} // namespace Korvane::Test
