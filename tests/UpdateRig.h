#pragma once

#include "PackageBuilder.h"
#include "PlatformRig.h"
#include "VirtualTimeWaiter.h"

#include "firmware/FirmwareUpgrader.h"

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
    everything a firmware update needs, in a line. No test framework inside, so the
    fault sweep's own program uses it too. */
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
    std::unique_ptr<FirmwareUpgrader> runner;
    Outcome firmwareDone, clickUploadDone;
    std::vector<double> progress;
    juce::StringArray statuses;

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

    ~UpdateRig() { runner = nullptr; }

    void makeRunner()
    {
        FirmwareUpgrader::Callbacks callbacks;
        callbacks.firmwareDone = [this] (bool ok, const juce::String& m) { firmwareDone = { true, ok, m }; };
        callbacks.clickUploadDone = [this] (bool ok, const juce::String& m) { clickUploadDone = { true, ok, m }; };
        const Environment env { usb, midi, service.baseUrl(), thisTool(), bus.getClock().isVirtual() ? &waiter : nullptr };
        runner = std::make_unique<FirmwareUpgrader> (session, env, std::move (callbacks));
        runner->setJobObserver ([this] (double p) { progress.push_back (p); },
                                [this] (const juce::String& s) { statuses.add (s); });
    }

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
        firmwareDone = {};
        runner->prepareFirmwareUpdate (versionText.isEmpty() ? newVersion : versionText);
        runner->runJobHere();
        return firmwareDone.called && firmwareDone.success;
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
