#pragma once

#include "cli/CommandRequest.h"
#include "cli/CommandResult.h"
#include "cli/Questioner.h"
#include "device/DeviceStatus.h"
#include "jobs/DirectJobRunner.h"
#include "jobs/Environment.h"
#include "settings/CommandChannel.h"

namespace Korvane::Cli
{
/** The command line's engine: each command is the panel's sequence without its dialogs,
    with the same detection, the same refusals and texts, and the same jobs. A question
    the panel asks becomes an option (--yes, --force) or a question on the terminal.

    Runs on the calling thread; interrupt() may come from any other. */
class CommandRunner
{
public:
    CommandRunner (const Environment& environment, ProgressSink& progress, Questioner& questioner);
    ~CommandRunner();

    CommandResult run (const CommandRequest& request);

    /** `devices --watch`: detects the device, then again after each change on the bus,
        and hands each arrival or departure to `emit` (its status line as the message,
        "event" and "device" as fields) until interrupted. */
    CommandResult watchDevices (const std::function<void (const CommandResult& event)>& emit);

    /** Any thread: the command stops at its next check, a job after the exchange in
        flight, and a service exchange at once. */
    void interrupt();
    bool wasInterrupted() const { return interrupted.load(); }

private:
    CommandResult listDevices();
    CommandResult showSettings();
    CommandResult setSettings (const CommandRequest& request);
    CommandResult listFirmware();
    CommandResult checkFirmware();
    CommandResult updateFirmware (const CommandRequest& request);
    CommandResult prepareClick (const CommandRequest& request);
    CommandResult uploadClick (const CommandRequest& request);
    CommandResult factoryReset (const CommandRequest& request);

    /** What a command needs of the device. */
    enum class Need
    {
        listed,    // found alone, whatever its state
        updatable, // found alone, and its bootloader can be reached
        usable,    // and its firmware is one this tool works with
        normal     // and it runs that firmware, not its bootloader
    };

    /** Detects the device; false leaves the refusal (exit 3 with the status line's text,
        or the old-bootloader message) in `refusal`. */
    bool detectDevice (Need need, CommandResult& refusal);
    const DeviceStatus& status() const { return statusTracker.current(); }
    juce::var deviceFields() const;
    /** With several devices attached: one entry per device, by how it shows on the bus. */
    juce::Array<juce::var> countAttachedDevices();

    /** Asks, unless --yes; false leaves the refusal in `refusal`. */
    bool confirm (const CommandRequest& request, const juce::String& question, CommandResult& refusal);
    /** Runs a job; a stop reports where the device was left and how to finish. */
    JobOutcome runJob (DeviceJob& job);
    CommandResult interruptedResult (const juce::String& howToFinish);
    /** After a job stopped on an interrupt: detects where the device was left (waiting a
        bounded while for one that was restarting), for stoppedJobResult to report. */
    void detectAfterStop();
    /** The interrupted result: the detected device's status line, and how to finish. */
    CommandResult stoppedJobResult (const juce::String& howToFinish);
    /** The newest-first list the service offers for the detected model; false leaves the
        failure in `failure`. */
    bool fetchFirmwareList (juce::StringArray& versions, CommandResult& failure);

    const Environment& env;
    ProgressSink& progressSink;
    Questioner& questions;
    /** The device's links, made at the first command that needs the device: preparing
        a click starts neither libusb nor the MIDI port watcher. */
    struct DeviceParts
    {
        explicit DeviceParts (const Environment& e) : channel (e.usb), session (e.usb, e.midi, channel) {}
        CommandChannel channel;
        DeviceSession session;
    };

    DeviceParts& device();
    DeviceSession& session() { return device().session; }
    CommandChannel& channel() { return device().channel; }

    std::unique_ptr<DeviceParts> deviceParts;
    DirectJobRunner runner;
    DeviceStatusTracker statusTracker;
    std::atomic<bool> interrupted { false };
    juce::WaitableEvent busChanged; // a change on the bus, or an interrupt, while watching

    JUCE_DECLARE_NON_COPYABLE (CommandRunner)
};
} // namespace Korvane::Cli
