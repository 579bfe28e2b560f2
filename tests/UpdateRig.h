#pragma once

#include "PackageBuilder.h"
#include "PlatformRig.h"
#include "VirtualTimeWaiter.h"

#include "jobs/BootloaderProgrammer.h"
#include "jobs/ClickJobs.h"
#include "jobs/DirectJobRunner.h"
#include "jobs/FirmwareUpdateJob.h"

namespace Korvane::Test
{
/** Virtual-time waits that can also act at the n-th wait (1-based), as a user or the
    device would while the job waits. */
struct ScriptedWaiter final : JobWaiter
{
    ScriptedWaiter (Sim::SimClock& simClock, int atWait, std::function<void()> what)
        : clock (simClock), actAt (atWait), action (std::move (what)) {}

    void wait (JobControl&, int milliseconds) override
    {
        clock.advance (std::chrono::milliseconds (milliseconds));

        if (++waits == actAt && action != nullptr)
            action();
    }

    Sim::SimClock& clock;
    int actAt = 0;
    std::function<void()> action;
    int waits = 0;
};

/** A device, a service offering one new firmware, and a job runner, in virtual time:
    everything a firmware update needs, in a line. It also lends the bootloader steps a
    context of their own, for tests of one pass. No test framework inside, so the fault
    sweep's own program uses it too. */
struct UpdateRig : PlatformRig
{
    struct Outcome
    {
        bool called = false;
        bool success = false;
        juce::String message;
    };

    juce::ScopedJuceInitialiser_GUI gui;
    Sim::VirtualTimeWaiter waiter { bus.getClock() };
    std::shared_ptr<Sim::VirtualMetronome> device;
    Sim::PackageBuilder package;
    juce::String newVersion;
    UsbLink normalLink { usb };
    DeviceSession session { usb, midi, normalLink };
    Outcome firmwareDone, clickUploadDone, clickDeletionDone;
    std::vector<double> progress;
    juce::StringArray statuses;

    /** Records what a job shows. */
    struct Recorder final : ProgressSink
    {
        explicit Recorder (UpdateRig& r) : rig (r) {}
        void progress (double value) override { rig.progress.push_back (value); }
        void status (const juce::String& text) override { rig.statuses.add (text); }
        UpdateRig& rig;
    } recorder { *this };

    std::unique_ptr<DirectJobRunner> runner;

    /** A context for single bootloader steps: recorded like a job, never stopped. */
    struct StepControl final : JobControl
    {
        explicit StepControl (Recorder& r) : sink (r) {}
        void showProgress (double value) override { sink.progress (value); }
        void showStatus (const juce::String& text) override { sink.status (text); }
        bool stopRequested() const override { return false; }
        void waitUnlessStopped (int milliseconds) override { juce::Thread::sleep (milliseconds); }
        Recorder& sink;
    } stepControl { recorder };

    JobContext steps { stepControl, &waiter };
    BootloaderProgrammer programmer { session, steps };
    FirmwareCatalogue catalogue { service.baseUrl() };

    /** A normal-mode device with this firmware, and `pages` pages (4 onward) of
        `version` for its model on the service. */
    explicit UpdateRig (int model = 1, juce::uint16 firmware = 0x0282, int pages = 2,
                        const juce::String& version = "5.3", bool virtualTime = true)
        : newVersion (version)
    {
        if (virtualTime)
            bus.getClock().useVirtualTime();

        device = attachNormal (model, firmware);
        device->update ([] (Sim::DeviceState& s) { s.restartDelayMs = 1500; });

        package.modelType = model;
        package.version = parseVersion (version);

        for (int page = 0; page < pages; ++page)
            package.addPage ((juce::uint32) (4 + page) | (page == 1 ? 0x80000000u : 0u));

        service.publish (model, version, package.build());
        session.refreshPortLists(); // the device came after the session read the port lists
        makeRunner();
    }

    void makeRunner() { useWaiter (bus.getClock().isVirtual() ? &waiter : nullptr); }

    /** Where the jobs' and the steps' waits go; null: in real time on the runner. */
    void useWaiter (JobWaiter* jobWaiter)
    {
        runner = std::make_unique<DirectJobRunner> (recorder, jobWaiter);
        steps = JobContext (stepControl, jobWaiter);
    }

    Environment environment() { return { usb, midi, service.baseUrl(), thisTool(), nullptr }; }

    /** What the panel's refresh does before the user starts a job. */
    DeviceInfo detect() { return session.detect(); }

    /** A whole update as the panel starts it after a refresh; true when it succeeded. */
    bool update (const juce::String& versionText = {})
    {
        detect();
        return runPrepared (versionText);
    }

    /** Runs an update from the detection already made. */
    bool runPrepared (const juce::String& versionText = {})
    {
        FirmwareUpdateJob job (session, environment(), versionText.isEmpty() ? newVersion : versionText);
        return run (job, firmwareDone);
    }

    /** A click upload into slot 1..4 from the detection already made. */
    bool runClickUpload (int slot, const ClickImage& image)
    {
        ClickUploadJob job (session, slot, image);
        return run (job, clickUploadDone);
    }

    bool runDeletion()
    {
        ClickDeletionJob job (session);
        return run (job, clickDeletionDone);
    }

    bool run (DeviceJob& job, Outcome& done)
    {
        const auto outcome = runner->run (job);
        done = { true, outcome.success, outcome.message };
        return outcome.success;
    }

    /** The device runs the new firmware: normal mode, new version, every page as sent. */
    bool deviceRunsNewVersion() const
    {
        const auto s = device->snapshot();

        if (s.bootloaderMode || ! device->usbView().present || s.firmwareVersion != package.version
            || s.versionWord != package.version)
            return false;

        for (const auto& page : package.pages)
        {
            const auto found = s.flash.find ((int) (page.pageWord & 0x7FFFFFFFu));

            if (found == s.flash.end() || found->second.words != page.data || found->second.pageWord != page.pageWord)
                return false;
        }

        return true;
    }

    /** The commands of the bootloader requests the device received since `from`, in order. */
    std::vector<int> bootloaderCommandsSince (size_t from) const { return bootloaderCommands (*device, from); }

    size_t requestCount() const { return device->snapshot().requests.size(); }
};
} // namespace Korvane::Test
