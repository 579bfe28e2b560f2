/*
 * Dispatches each command by name to its handler and holds the helpers the handlers share:
 * detecting the device and refusing it by what the command needs, asking for confirmation, running
 * jobs, and reporting after an interrupt. The device links are built the first time device() is
 * called and are then reused. interrupt() sets an atomic flag that the handlers check after
 * detection, after downloads and around jobs. After a stopped job, detectAfterStop() must run
 * before stoppedJobResult(), because the result reads the status that the detection refreshes.
 */
#include "cli/CommandRunner.h"

#include "BuildSettings.h"
#include "firmware/ServiceStream.h"

namespace Korvane::Cli
{
namespace
{
    const char* modeName (const DeviceInfo& device)
    {
        // The bootloader flag is checked first, so a device in its bootloader reports "bootloader"
        // even when it is also flagged as having an old one.
        if (device.inBootloader)
            return "bootloader";

        return device.oldBootloader ? "old bootloader" : "normal";
    }
} // namespace

// The job runner reports to the same progress sink and uses the environment's job waiter, as
// detectAfterStop's context does.
CommandRunner::CommandRunner (const Environment& environment, ProgressSink& progress, Questioner& questioner)
    : env (environment),
      progressSink (progress),
      questions (questioner),
      runner (progress, environment.jobWaiter)
{
}

CommandRunner::~CommandRunner() = default;

CommandRunner::DeviceParts& CommandRunner::device()
{
    // Later calls return the same parts; the unique_ptr owns them until the runner is destroyed.
    if (deviceParts == nullptr)
        deviceParts = std::make_unique<DeviceParts> (env);

    return *deviceParts;
}

CommandResult CommandRunner::run (const CommandRequest& request)
{
    const auto& c = request.command;

    // Names must match exactly; `devices --watch` goes through watchDevices(), not through here.
    if (c == "devices")          return listDevices();
    if (c == "settings show")    return showSettings();
    if (c == "settings set")     return setSettings (request);
    if (c == "firmware list")    return listFirmware();
    if (c == "firmware check")   return checkFirmware();
    if (c == "firmware update")  return updateFirmware (request);
    if (c == "click prepare")    return prepareClick (request);
    if (c == "click upload")     return uploadClick (request);
    if (c == "factory-reset")    return factoryReset (request);

    // Any other text, an empty one included, is a usage error with exit 2.
    return CommandResult::failure (exitUsage, "unknown command '" + c + "'");
}

void CommandRunner::interrupt()
{
    // The flag is set before anything is woken, so a woken wait or job already sees it.
    interrupted = true;
    busChanged.signal();
    runner.requestStop();
    cancelServiceRequests();
}

bool CommandRunner::detectDevice (Need need, CommandResult& refusal)
{
    // The port lists are read now, not when a message loop would deliver a change.
    session().refreshPortLists();
    // status() reads what the tracker holds, so every check below sees this detection.
    statusTracker.update (session().detect(), session().lastError());

    // Checked after detection, so a Ctrl-C during detection yields exit 130 rather than a refusal
    // of the device.
    if (interrupted)
    {
        refusal = interruptedResult ("Nothing was changed on the device.");
        return false;
    }

    const auto& s = status();
    // Example: a device in its bootloader with usable firmware passes listed, updatable and
    // usable, but is refused under normal, with exit 3 and the extra line below.
    const bool refused = need == Need::listed || need == Need::updatable ? ! s.connected
                       : need == Need::usable                            ? ! s.isUsable()
                                                                         : ! s.isNormal();

    if (refused)
    {
        refusal = CommandResult::failure (exitNoUsableDevice, s.text);

        if (need == Need::normal && s.isUsable())
            refusal.message << "\nThe settings can be read and written only while the device runs its firmware.";
    }
    else if (s.device.oldBootloader && (need == Need::updatable || need == Need::usable))
    {
        // Updates and uploads go through the bootloader, which the tool cannot reach on
        // a device with an old one: it would be stranded there.
        refusal = CommandResult::failure (exitNoUsableDevice,
                                          "Your " + modelDisplayName (s.device.modelType)
                                              + " has an old bootloader, please upgrade it first, then go back here to "
                                                "update the firmware.\nBootloader upgrade instructions: "
                                              + BuildSettings::bootloaderPageUrl);
    }
    else
    {
        return true;
    }

    // Each refusal carries the device fields; only the passing path returns without them.
    refusal.set ("device", deviceFields());
    return false;
}

juce::var CommandRunner::deviceFields() const
{
    const auto& s = status();
    juce::DynamicObject::Ptr device = new juce::DynamicObject();
    device->setProperty ("connected", s.connected);
    device->setProperty ("status", s.text);

    // A device that is not connected reports only "connected" and "status".
    if (s.connected)
    {
        device->setProperty ("model", modelDisplayName (s.device.modelType));
        device->setProperty ("modelType", s.device.modelType);
        // Invalid firmware shows as JSON null rather than a version text.
        device->setProperty ("firmware", s.firmwareInvalid ? juce::var() : juce::var (s.device.firmwareVersion.text));
        device->setProperty ("mode", modeName (s.device));
        device->setProperty ("usable", s.isUsable());
    }

    return juce::var (device.get());
}

bool CommandRunner::confirm (const CommandRequest& request, const juce::String& question, CommandResult& refusal)
{
    // --yes skips the questioner altogether.
    if (request.yes)
        return true;

    switch (questions.ask (question))
    {
        case Questioner::Answer::yes:
            return true;
        case Questioner::Answer::noTerminal:
            // Without a terminal the answer is a usage error (exit 2), so scripts learn to add
            // --yes.
            refusal = CommandResult::failure (exitUsage, "Nothing was done: there is no terminal to ask for confirmation. "
                                                         "Add --yes to confirm.");
            return false;
        case Questioner::Answer::interrupted:
            refusal = interruptedResult ("Nothing was changed on the device.");
            return false;
        case Questioner::Answer::no:
        // A "no", or any answer not listed, cancels with exit 1.
        default:
            refusal = CommandResult::failure (exitFailed, "Cancelled: nothing was changed on the device.");
            return false;
    }
}

JobOutcome CommandRunner::runJob (DeviceJob& job)
{
    // Returns a default outcome without starting the job once an interrupt has come.
    if (interrupted)
        return {};

    return runner.run (job);
}

namespace
{
/** Waits that nothing stops: the command was already interrupted, and these waits are
    what it owes the user before it can say where the device is. */
struct UnstoppableWait final : JobControl
{
    void showProgress (double) override {}
    void showStatus (const juce::String&) override {}
    // It never reports a stop, so each wait runs to its end even though the interrupted flag is
    // set.
    bool stopRequested() const override { return false; }
    void waitUnlessStopped (int milliseconds) override { juce::Thread::sleep (milliseconds); }
};
} // namespace

void CommandRunner::detectAfterStop()
{
    // A job stopped between a restart request and the device's return finds nothing at
    // first: look again for a bounded while, so the answer is where the device really is.
    constexpr int looks = 15, lookEveryMs = 200;
    UnstoppableWait control;
    // This context gets the unstoppable control, not the runner's, whose stop was already
    // requested.
    JobContext ctx (control, env.jobWaiter);
    statusTracker.update (session().detect(), session().lastError());

    // Stops looking as soon as the device is connected again.
    for (int i = 0; i < looks && ! status().connected; ++i)
    {
        ctx.waitAndCheckStop (lookEveryMs);
        statusTracker.update (session().detect(), session().lastError());
    }
}

CommandResult CommandRunner::stoppedJobResult (const juce::String& howToFinish)
{
    // The status line is read after detectAfterStop() has refreshed it.
    auto result = interruptedResult ("The job stopped after the exchange in flight. The device now: " + status().text
                                     + "\n" + howToFinish);
    return result.set ("device", deviceFields());
}

CommandResult CommandRunner::interruptedResult (const juce::String& howToFinish)
{
    // Every interrupted result has exit 130 and begins with "Interrupted. ".
    return CommandResult::failure (exitInterrupted, "Interrupted. " + howToFinish);
}
} // namespace Korvane::Cli
