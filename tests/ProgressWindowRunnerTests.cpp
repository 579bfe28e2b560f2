// The window that runs the jobs: its title by job, its colours, completion on the
// message thread, and a quit during a job that waits rather than kills.
#include "UpdateRig.h"

#include "ui/ProgressWindowRunner.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
/** Runs the message loop until `done` or 20 s have passed. */
bool dispatchUntil (const bool& done)
{
    return runMessageLoopUntil ([&done] { return done; }, 20000);
}
} // namespace

TEST (ProgressWindowRunner, EachJobHasItsTitleWhileItRunsAndTheWindowLooksAsTheToolsOwn)
{
    const std::pair<const char*, std::function<std::unique_ptr<DeviceJob> (UpdateRig&)>> jobs[] = {
        { "Firmware update in progress",
          [] (UpdateRig& r) { return std::make_unique<FirmwareUpdateJob> (r.session, r.environment(), r.newVersion); } },
        { "Click upload in progress",
          [] (UpdateRig& r) { return std::make_unique<ClickUploadJob> (r.session, 2, erasedClickImage()); } },
        { "Deleting custom audio clicks in progress",
          [] (UpdateRig& r) { return std::make_unique<ClickDeletionJob> (r.session); } },
    };

    for (const auto& [title, makeJob] : jobs)
    {
        UpdateRig rig;
        rig.detect();
        ProgressWindowRunner runner (&rig.waiter);
        bool done = false;
        JobOutcome outcome;

        ASSERT_TRUE (runner.start (makeJob (rig), [&] (const JobOutcome& o) { outcome = o; done = true; })) << title;
        EXPECT_EQ (runner.window().getName(), title);
        EXPECT_TRUE (runner.window().isVisible()) << title;
        EXPECT_FALSE (runner.start (makeJob (rig), [] (const JobOutcome&) {})) << title << ": one job at a time";

        ASSERT_TRUE (dispatchUntil (done)) << title;
        EXPECT_TRUE (outcome.success) << title << ": " << outcome.message;
        EXPECT_EQ (runner.window().getName(), "Firmware update in progress") << title << ": restored after the job";
        EXPECT_FALSE (runner.window().isVisible()) << title;
        EXPECT_FALSE (runner.isBusy()) << title;
    }

    UpdateRig rig;
    ProgressWindowRunner runner (nullptr);
    auto& window = runner.window();
    EXPECT_EQ (window.getNumButtons(), 0);
    EXPECT_EQ (window.findColour (juce::AlertWindow::backgroundColourId), juce::Colour (0xff555555));
    EXPECT_EQ (window.findColour (juce::AlertWindow::textColourId), juce::Colour (0xffffffff));

    juce::ProgressBar* bar = nullptr;
    for (auto* child : window.getChildren())
        if (bar == nullptr)
            bar = dynamic_cast<juce::ProgressBar*> (child);

    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->findColour (juce::ProgressBar::backgroundColourId), juce::Colour (0xff90a0b0));
    EXPECT_EQ (bar->findColour (juce::ProgressBar::foregroundColourId), juce::Colour (0xffffffff));
}

TEST (ProgressWindowRunner, QuittingDuringAJobWaitsForTheExchangeInFlightInsteadOfKillingTheThread)
{
    // Real time: each transfer of the first exchange takes 1.5 s, longer than JUCE's
    // usual second before it kills a thread.
    UpdateRig rig;
    rig.detect();
    const auto before = rig.device->snapshot();
    rig.device->update ([] (Sim::DeviceState& s) { s.transferLatencyUs = 1500000; });
    auto runner = std::make_unique<ProgressWindowRunner> (nullptr);
    bool completed = false;
    ASSERT_TRUE (runner->start (std::make_unique<FirmwareUpdateJob> (rig.session, rig.environment(), "5.3"),
                                [&completed] (const JobOutcome&) { completed = true; }));

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (rig.device->snapshot().transferCount == before.transferCount && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);

    runner = nullptr;

    // The job finished its exchange, saw the request at its next check and released the device.
    EXPECT_EQ (rig.usb.openHandles(), 0);
    EXPECT_FALSE (completed);
    const auto after = rig.device->snapshot();
    ASSERT_EQ (after.requests.size(), before.requests.size() + 1);
    EXPECT_EQ (after.requests.back(), bytes ({ 0x20, 0, 0, 0 }));
}
