/*
 * Checks that a firmware update survives any single fault. Sweeper first records the command of
 * each exchange of a clean update on an UpdateRig. Then, for every variant and every exchange k,
 * it restores the device to its first snapshot, injects one fault at exchange k and runs the
 * update. It checks that no false success is reported, that a failure message is a known one
 * fitting the fault, and that a clean update afterwards completes. Runs are numbered across
 * variants and exchanges, and only those whose number modulo shardCount equals shard run in this
 * process; SweepFigures collects the counts and problem lines.
 */
#include "FaultSweep.h"

#include "UpdateRig.h"

namespace Korvane::Test
{
namespace
{
using Kind = Sim::FaultRule::Kind;
using Stage = Sim::FaultRule::Stage;

// The kind of the one fault injected, and whether it strikes the request or the reply.
struct Variant
{
    const char* name;
    Kind kind;
    Stage stage;
};

const Variant variants[] = {
    { "request times out", Kind::timeout, Stage::request },
    { "reply times out", Kind::timeout, Stage::reply },
    { "unplugged while sending", Kind::vanish, Stage::request },
    { "unplugged while answering", Kind::vanish, Stage::reply },
    { "request refused with another word", Kind::wrongReply, Stage::request },
    { "acted on, answered with another word", Kind::wrongReply, Stage::reply },
    { "CRC mismatch", Kind::crcMismatch, Stage::request },
    { "answered after the time-out", Kind::lateReply, Stage::reply },
};

/** Every message a firmware update may end with, by its fixed beginning. */
const char* const knownMessages[] = {
    "The device was disconnected",
    "The device has changed - please start over",
    "The device firmware version has changed - please start over",
    "The device was restarted unexpectedly - please start over",
    "No device found",
    "Unknown device connected, please contact support",
    "Failed to communicate with the device via USB, please try again and contact support",
    "Failed to communicate with the device via USB-MIDI",
    "Failed to communicate with the device over USB, please try again",
    "Failed to connect to the device in bootloader mode, is your device showing 'rdy' or has a green light on?",
    "It seems the bootloader of your device is corrupt, please contact support",
    "The device disconnected during communication, please check your USB connection",
    "Timed out while communicating with device, please check your USB connection (support info: ",
    "An internal error happened (support info: ",
    "Unexpected response from the device (support info: ",
    "The firmware '5.3' seems to be invalid, please try again and contact support",
    "An error occured while writing the firmware (invalid CRC), please try again (support info: ",
    "Upgrade was successful, but failed to restart the device: ",
    "Update was successful, but failed to reconnect to the device after restarting",
    "Update was successful, but the device did not restart with the correct firmware version",
};

// A prefix match, so the entries ending in "(support info: " accept whatever details follow.
bool isKnownMessage (const juce::String& message)
{
    for (auto* known : knownMessages)
        if (message.startsWith (known))
            return true;

    return false;
}

/** Whether the message tells the fault that really happened: a time-out (also one
    whose reply came later) names the command that timed out, a wrong word is quoted, a vanished device is reported as
    disconnected, a CRC mismatch only by the verification's own message. */
bool messageFitsTheFault (const juce::String& message, Kind kind, int command)
{
    // For example, command 0x11 gives "C=0x11". "R=0xee" below matches the reply word 0xEE that
    // runOnce gives the fault.
    const auto named = "C=0x" + juce::String::toHexString (command);

    if (message.startsWith ("Timed out while communicating"))
        return (kind == Kind::timeout || kind == Kind::lateReply) && message.contains (named);

    if (message.startsWith ("Unexpected response from the device"))
        return kind == Kind::wrongReply && message.contains (named) && message.contains ("R=0xee");

    // Only the CRC check, command 0x30, may turn a CRC mismatch into the invalid-firmware message.
    if (message.startsWith ("The firmware '"))
        return kind == Kind::crcMismatch && command == 0x30;

    if (message.startsWith ("The device disconnected during communication"))
        return kind == Kind::vanish;

    // Any other known message is accepted for every kind of fault.
    return ! message.startsWith ("An error occured while writing the firmware (invalid CRC)"); // needs two mismatches
}

struct Sweeper
{
    SweepOptions options;
    UpdateRig rig;
    Sim::DeviceState initial;
    SweepFigures figures;

    // The snapshot is taken straight after the rig is built; reset puts it back before every run.
    explicit Sweeper (const SweepOptions& o) : options (o), rig (1, 0x0282, o.pages), initial (rig.device->snapshot()) {}

    /** A device as it came out of the box. The runner stays, as the panel's does. */
    void reset()
    {
        // Faults are cleared first, so the restored state and the power cycle are not themselves
        // faulted.
        rig.device->clearFaults();
        rig.device->update ([this] (Sim::DeviceState& s) { s = initial; });
        rig.device->powerCycle();
    }

    /** The commands of a clean update's exchanges, in order (normal-mode words by their low byte). */
    std::vector<int> cleanExchanges()
    {
        reset();
        rig.detect();
        // Counting starts after detection, so only the update's own exchanges are listed, and
        // position k - 1 is exchange k.
        const auto from = rig.requestCount();
        rig.runPrepared();
        const auto requests = rig.device->snapshot().requests;
        std::vector<int> commands;

        for (auto i = from; i < requests.size(); ++i)
            commands.push_back (requests[i][0] == 0xA5 ? requests[i][1] : requests[i][0]);

        return commands;
    }

    void problem (const Variant& v, int k, int command, const std::string& what)
    {
        figures.problems.push_back (std::string (v.name) + " at exchange " + std::to_string (k) + " (command 0x"
                                    + juce::String::toHexString (command).toStdString() + "): " + what);
    }

    void runOnce (const Variant& v, int k, int command)
    {
        reset();
        rig.detect();
        // The fault matches any command and any argument and fires at exchange k; 0xEE is the word
        // a wrong reply carries.
        rig.device->addFault ({ Sim::FaultRule::anyCommand, Sim::FaultRule::anyArgument, k, v.stage, v.kind, 0xEE });
        const bool reportedSuccess = rig.runPrepared();
        const auto message = rig.firmwareDone.message;
        ++figures.runs;

        // Whether the device's version word now equals the package's.
        const bool newFirmwareWritten = rig.device->snapshot().versionWord == rig.package.version;

        // There are two kinds of false success: success reported while the device does not run the
        // new version, or a message saying "was successful" when the new version was never
        // written.
        if ((reportedSuccess && ! rig.deviceRunsNewVersion())
            || (message.contains ("was successful") && ! newFirmwareWritten))
        {
            ++figures.falseSuccesses;
            problem (v, k, command, "false success: " + message.toStdString());
        }

        // Only failures are checked for their message; a success has no failure text to match.
        if (! reportedSuccess && (! isKnownMessage (message) || ! messageFitsTheFault (message, v.kind, command)))
        {
            ++figures.wrongMessages;
            problem (v, k, command, "message not the one for this fault: " + message.toStdString());
        }

        recover (v, k, command);
    }

    /** The user reads the result, replugs a device that went away, and updates again. */
    void recover (const Variant& v, int k, int command)
    {
        rig.device->clearFaults();
        rig.bus.getClock().advance (std::chrono::seconds (10));

        // A device that vanished is no longer present; a power cycle stands in for the user
        // plugging it in again.
        if (! rig.device->usbView().present)
            rig.device->powerCycle();

        // Either a failed update or a device left on the old version counts as unrecoverable.
        if (! rig.update() || ! rig.deviceRunsNewVersion())
        {
            ++figures.unrecoverable;
            problem (v, k, command, "unrecoverable: " + rig.firmwareDone.message.toStdString());
        }
    }

    void run()
    {
        const auto exchanges = cleanExchanges();
        int runNumber = 0;

        for (const auto& v : variants)
        {
            // k is 1-based, the same numbering the fault rule's exchange count uses.
            for (int k = 1; k <= (int) exchanges.size(); ++k)
            {
                const auto command = exchanges[(size_t) k - 1];

                // A CRC mismatch can only be reported by a CRC check.
                if (v.kind == Kind::crcMismatch && command != 0x30)
                    continue;

                // Skipped CRC rows do not take a number, and every other run takes one. With
                // shardCount 3, shard 1 runs numbers 1, 4, 7 and so on, so each run falls to
                // exactly one shard.
                if (runNumber++ % options.shardCount == options.shard)
                    runOnce (v, k, command);
            }
        }
    }
};
} // namespace

// One sweep per call: a fresh Sweeper, and so a fresh rig, each time.
SweepFigures runFaultSweep (const SweepOptions& options)
{
    Sweeper sweeper (options);
    sweeper.run();
    return sweeper.figures;
}
} // namespace Korvane::Test
