// The two promises of the firmware update under every single fault: no false success,
// and a device that a clean update can always complete. CTest runs the sweep in
// shards side by side (SWEEP_SHARD=i/n); most of a run is spent waiting on the
// loopback service, not on the processor.
#include "FaultSweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace Korvane::Test;

TEST (FaultSweep, EveryFaultAtEveryExchangeOfATwoPageUpdate)
{
    SweepOptions options;
    options.pages = 2;

    if (const char* shard = std::getenv ("SWEEP_SHARD"))
    {
        ASSERT_EQ (std::sscanf (shard, "%d/%d", &options.shard, &options.shardCount), 2) << shard;
    }

    const auto figures = runFaultSweep (options);

    EXPECT_GT (figures.runs * options.shardCount, 500);
    EXPECT_EQ (figures.falseSuccesses, 0);
    EXPECT_EQ (figures.unrecoverable, 0);
    EXPECT_EQ (figures.wrongMessages, 0);

    for (const auto& line : figures.problems)
        ADD_FAILURE() << line;
}
