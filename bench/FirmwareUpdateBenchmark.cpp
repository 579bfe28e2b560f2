// A whole 124-page firmware update against the virtual device, in real time, with
// every USB transfer taking 100 us (the order of a full-speed round trip) and the
// device away 100 ms at each restart. The floor is what no tool can avoid: the
// transfers' latency plus the waits the protocol mandates (200 ms before each look
// for the restarted device). The ratio wall / floor shows what the tool adds.
#include "UpdateRig.h"

#include "jobs/DeviceRestart.h"

#include <benchmark/benchmark.h>

using namespace Korvane;

namespace
{
constexpr int latencyUs = 100;

/** Waits as the tool does, on its runner, and adds up what it was asked. */
struct CountingWaiter final : JobWaiter
{
    void wait (JobControl& runner, int milliseconds) override
    {
        mandatedMs += milliseconds;
        runner.waitUnlessStopped (milliseconds);
    }

    double mandatedMs = 0;
};

struct Measured
{
    bool completed = false;
    double wallMs = 0, floorMs = 0;
};

/** Runs `job` on a fresh rig and measures it against its floor. */
template <typename Job>
Measured measure (Job&& job, bool packageFirst)
{
    Test::UpdateRig rig (1, 0x0282, 124, "5.3", false);
    CountingWaiter waiter;
    rig.useWaiter (&waiter);
    rig.device->update ([] (Sim::DeviceState& s)
    {
        s.restartDelayMs = 100;
        s.transferLatencyUs = latencyUs;
    });
    rig.detect();

    if (packageFirst)
    {
        rig.session.checkUnchanged();
        rig.catalogue.fetchCatalogue (rig.session.modelType());
        rig.catalogue.downloadPackage ("5.3", nullptr);
    }

    const auto transfersBefore = rig.device->snapshot().transferCount;
    const auto start = std::chrono::steady_clock::now();
    job (rig);
    const auto wall = std::chrono::steady_clock::now() - start;

    const auto transfers = rig.device->snapshot().transferCount - transfersBefore;
    return { rig.deviceRunsNewVersion(), std::chrono::duration<double, std::milli> (wall).count(),
             transfers * latencyUs / 1000.0 + waiter.mandatedMs };
}

void report (benchmark::State& state, const Measured& m)
{
    if (! m.completed)
        state.SkipWithError ("the update did not complete");

    state.SetIterationTime (m.wallMs / 1000.0);
    state.counters["floor_ms"] = m.floorMs;
    state.counters["wall_ms"] = m.wallMs;
    state.counters["ratio"] = m.wallMs / m.floorMs;
}
} // namespace

// Bootloader entry, both passes and the restart: everything that talks to the device.
static void devicePhase124Pages (benchmark::State& state)
{
    for (auto _ : state)
    {
        report (state, measure ([] (Test::UpdateRig& rig)
        {
            auto result = LinkResult::Ok;
            rig.steps.progress (0.0);
            if (rig.programmer.verify (rig.catalogue, "5.3") && rig.programmer.write (rig.catalogue, "5.3")
                && rig.programmer.sendRestartCommand (result))
                DeviceRestart (rig.session, rig.steps).waitForNormalFirmware (true);
        }, true));
    }
}
BENCHMARK (devicePhase124Pages)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);

// The whole job as the user starts it, with its three exchanges with the loopback service.
static void wholeJob124Pages (benchmark::State& state)
{
    for (auto _ : state)
        report (state, measure ([] (Test::UpdateRig& rig) { rig.runPrepared(); }, false));
}
BENCHMARK (wholeJob124Pages)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
