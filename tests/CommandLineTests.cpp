// The command line against the virtual device and the loopback service, in virtual
// time and without a display: each command's exit code, what it prints, and what the
// device holds afterwards.
#include "AudioFixtures.h"
#include "CommandRig.h"

#include "BuildSettings.h"
#include "base/FirmwareVersion.h"
#include "cli/CommandRunner.h"
#include "cli/InterruptWatcher.h"
#include "clicks/ClickData.h"
#include "device/UsbLink.h"
#include "firmware/ServiceStream.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
// Errors about the shape of a command (an unknown command, a missing subcommand, an unknown or
// misplaced option) end with this hint; errors about a value do not.
const std::string usageHint = "Try 'korvane-config-tool --help' for more information.\n";

/** What a device holds: its settings pages, its flash and its firmware version. */
struct Memory
{
    std::array<Sim::EepromPage, Sim::eepromPageCount> eeprom;
    std::vector<std::pair<int, Sim::FlashWords>> flash;
    juce::uint16 firmware;

    // Only each page's words are kept, so the page word, version word, erased-page list and
    // bootloader mode do not take part in comparisons.
    explicit Memory (const Sim::VirtualMetronome& device)
    {
        const auto s = device.snapshot();
        eeprom = s.eeprom;
        firmware = s.firmwareVersion;

        // The flash map iterates in page order, so two vectors built from the same pages compare
        // equal element by element.
        for (const auto& [page, content] : s.flash)
            flash.emplace_back (page, content.words);
    }

    // A command that only reads the device leaves these three fields equal even though it adds
    // requests to the device's log.
    bool operator== (const Memory& o) const { return eeprom == o.eeprom && flash == o.flash && firmware == o.firmware; }
};

/** The eight flash pages of user slot 1..4 as bytes, as the device keeps the image. */
std::vector<juce::uint8> slotBytes (const Sim::VirtualMetronome& device, int slot)
{
    std::vector<juce::uint8> bytes;
    const auto flash = device.snapshot().flash;

    // Slot 1 covers pages 96 to 103, and slot 3 covers pages 112 to 119.
    for (int page = 88 + 8 * slot; page < 96 + 8 * slot; ++page)
    {
        const auto found = flash.find (page);

        for (int w = 0; w < Sim::flashWordsPerPage; ++w)
        {
            // A page that was never written is absent from the map and reads as erased, all bits
            // set.
            const auto word = found == flash.end() ? 0xFFFFFFFFu : found->second.words[(size_t) w];

            // Bytes are taken low byte first, so the word 0x11223344 gives 44 33 22 11.
            for (int b = 0; b < 4; ++b)
                bytes.push_back ((juce::uint8) (word >> (8 * b)));
        }
    }

    // The tests compare this with 8192 bytes, which means eight pages of 256 four-byte words.
    return bytes;
}

struct CommandLine : ::testing::Test
{
    AudioFixtures files;

    // A developer may run this on a terminal: no command may stop there to ask.
   #if JUCE_WINDOWS
    static void SetUpTestSuite() { _dup2 (_open ("NUL", _O_RDONLY), 0); } // a device, but no console
   #else
    // With standard input at /dev/null there is no terminal, so any command that needs
    // confirmation and lacks --yes refuses, as the bad-input cases expect.
    static void SetUpTestSuite() { dup2 (open ("/dev/null", O_RDONLY), STDIN_FILENO); }
   #endif

    // Each version is published on the rig's own loopback service; which versions a device is
    // offered depends on this list.
    static void publish (CommandRig& rig, const juce::StringArray& versions)
    {
        for (const auto& version : versions)
            rig.service.publishSample (1, version, 2);
    }
};

/** Answers every question the same way, and counts them. */
struct ScriptedQuestions final : Cli::Questioner
{
    explicit ScriptedQuestions (Answer a) : answer (a) {}
    // Each question is recorded before the fixed answer is returned, so tests can check both the
    // wording and how often a question was asked.
    Answer ask (const juce::String& question) override { asked.add (question); return answer; }
    Answer answer;
    juce::StringArray asked;
};

// Discards all progress and status, for runs that use CommandRunner directly and need none of it.
struct NoProgress final : ProgressSink
{
    void progress (double) override {}
    void status (const juce::String&) override {}
};
} // namespace

TEST_F (CommandLine, DevicesSaysWhatDetectionFinds)
{
    struct Case
    {
        const char* name;
        std::function<void (CommandRig&)> attach;
        int exitCode;
        std::string out, err;
    };

    // Only "none" fails, with exit 3; two devices still exit 0 because listing them is the answer,
    // and the argument 16 changes the model name the bootloader device reports.
    const Case cases[] = {
        { "none", [] (CommandRig&) {}, 3, "", "No device connected.\n" },
        { "normal", [] (CommandRig& r) { r.attachNormal(); }, 0, "Cadenzor connected. Firmware version 5.2\n", "" },
        { "bootloader", [] (CommandRig& r) { r.attachBootloader (16); }, 0,
          "Pendel II connected. Firmware version 5.2\n(connected in bootloader mode)\n", "" },
        { "two", [] (CommandRig& r) { r.attachNormal(); r.attachBootloader(); }, 0,
          "Multiple Korvane devices are connected, please connect one device only and refresh.\n"
          "- a device in its bootloader\n- a device running its firmware\n", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a fresh rig, so no device from an earlier case stays on its bus.
        CommandRig rig;
        c.attach (rig);
        EXPECT_EQ (rig.run ("devices"), c.exitCode);
        EXPECT_EQ (rig.out, c.out);
        EXPECT_EQ (rig.err, c.err);
    }

    CommandRig rig;
    rig.attachBootloader();
    EXPECT_EQ (rig.run ("devices --json"), 0);
    // With --json, stdout holds one JSON object; the first entry under devices describes the only
    // attached device.
    const auto device = rig.json()["devices"][0];
    EXPECT_EQ (device["model"].toString(), "Cadenzor");
    EXPECT_EQ (device["firmware"].toString(), "5.2");
    EXPECT_EQ (device["mode"].toString(), "bootloader");
    EXPECT_TRUE ((bool) rig.json()["ok"]);
}

TEST_F (CommandLine, ACommandThatNeedsOneUsableDeviceExitsWith3AndTouchesNothing)
{
    const auto tone = files.sine ("tone.wav").getFullPathName();
    // This is below the 5.0 minimum that the expected message names.
    const auto tooOld = parseVersion ("4.9");

    struct Case
    {
        const char* name;
        std::function<void (CommandRig&)> attach;
        juce::StringArray command;
        std::string err;
    };

    const Case cases[] = {
        { "no device", [] (CommandRig&) {}, { "settings", "show" }, "No device connected.\n" },
        { "two devices", [] (CommandRig& r) { r.attachNormal(); r.attachNormal(); }, { "firmware", "update", "--yes" },
          "Multiple Korvane devices are connected, please connect one device only and refresh.\n" },
        { "firmware too old", [=] (CommandRig& r) { r.attachNormal (1, tooOld); }, { "click", "upload", tone, "--slot", "U.1" },
          "Cadenzor connected. Firmware version 4.9\nThis software only works with version 5.0 and newer, please update.\n" },
        { "old bootloader",
          [] (CommandRig& r) { r.attachNormal()->update ([] (Sim::DeviceState& s) { s.oldBootloader = true; s.normalVendorInterface = false; }); },
          { "firmware", "update", "--yes" },
          "Your Cadenzor has an old bootloader, please upgrade it first, then go back here to update the firmware.\n"
          "Bootloader upgrade instructions: " + std::string (BuildSettings::bootloaderPageUrl) + "\n" },
        { "settings in the bootloader", [] (CommandRig& r) { r.attachBootloader(); }, { "settings", "show" },
          "Cadenzor connected. Firmware version 5.2\n(connected in bootloader mode)\n"
          "The settings can be read and written only while the device runs its firmware.\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CommandRig rig;
        // The service always offers 5.3, so each refusal comes from the device situation, not from
        // a missing offer.
        publish (rig, { "5.3" });
        c.attach (rig);
        std::vector<Memory> before;
        // Every device on the bus is copied first, including both devices in the two-device case,
        // so the check below covers each one.
        for (auto& d : rig.bus.all())
            before.emplace_back (*d);

        EXPECT_EQ (rig.run (c.command), 3);
        EXPECT_EQ (rig.err, c.err);
        EXPECT_EQ (rig.out, "");

        // Each device is compared with its own earlier copy by its position in the bus list.
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE (Memory (*rig.bus.all()[i]) == before[i]);
    }
}

TEST_F (CommandLine, BadInputIsRefusedBeforeTheDeviceIsTouched)
{
    const auto tone = files.sine ("tone.wav").getFullPathName();
    const auto notAudio = files.folder.getChildFile ("notes.wav");
    notAudio.replaceWithText ("not a sound");
    const auto missing = files.folder.getChildFile ("missing.wav").getFullPathName();

    struct Case
    {
        juce::StringArray command;
        int exitCode;
        std::string err; // whole, or its start when it ends in "..."
    };

    // Exit 2 marks usage or value errors caught before any work starts; exit 1 marks a file that
    // is missing or cannot be decoded.
    const Case cases[] = {
        { { "frobnicate" }, 2, "korvane-config-tool: unknown command 'frobnicate'\n" + usageHint },
        { { "settings" }, 2, "korvane-config-tool: 'settings' needs a subcommand\n" + usageHint },
        { { "devices", "--bogus" }, 2, "korvane-config-tool: unrecognised option '--bogus'\n" + usageHint },
        { { "settings", "show", "--watch" }, 2, "korvane-config-tool: option '--watch' is for 'devices' only\n" + usageHint },
        { { "settings", "set", "Vo.3=12" }, 2,
          "korvane-config-tool: the device has no value '12' for Vo.3: use reduced (\"Vo.2 minus 12dB\") or 1 to 9\n" },
        { { "settings", "set", "CL.3=user", "Tempo=120" }, 2,
          "korvane-config-tool: unknown setting 'Tempo': use CL.3, CL.4, Vo.3 or Vo.4\n" },
        { { "settings", "set" }, 2, "korvane-config-tool: settings set needs at least one NAME=VALUE, for example CL.3=user\n" },
        { { "click", "upload", tone, "--slot", "U.5" }, 2, "korvane-config-tool: no slot 'U.5': use U.1, U.2, U.3 or U.4\n" },
        { { "click", "upload", tone }, 2, "korvane-config-tool: click upload needs --slot U.1, U.2, U.3 or U.4\n" },
        { { "click", "upload", missing, "--slot", "U.1" }, 1, "File " + missing.toStdString() + " does not exist\n" },
        { { "click", "upload", notAudio.getFullPathName(), "--slot", "U.1" }, 1, "Error while processing file: ..." },
        { { "firmware", "update", "9.9", "--yes" }, 2,
          "korvane-config-tool: The service offers no firmware version '9.9' for your Cadenzor; it offers 5.3, 5.2.\n" },
        { { "firmware", "update" }, 2,
          "korvane-config-tool: Nothing was done: there is no terminal to ask for confirmation. Add --yes to confirm.\n" },
        { { "factory-reset" }, 2,
          "korvane-config-tool: Nothing was done: there is no terminal to ask for confirmation. Add --yes to confirm.\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command.joinIntoString (" "));
        CommandRig rig;
        // Two versions are published so that the refusal of 9.9 can list what the service does
        // offer, newest first.
        publish (rig, { "5.3", "5.2" });
        auto device = rig.attachNormal();
        const Memory before (*device);

        EXPECT_EQ (rig.run (c.command), c.exitCode);
        const juce::String expected (c.err);

        // A trailing "..." asks only for a prefix, since the decoder's part of the message is not
        // fixed here.
        if (expected.endsWith ("..."))
            EXPECT_TRUE (juce::String (rig.err).startsWith (expected.dropLastCharacters (3))) << rig.err;
        else
            EXPECT_EQ (rig.err, c.err);

        EXPECT_TRUE (Memory (*device) == before);
        // No bootloader command and no closing command show that the device was not reached at
        // all, beyond its memory being unchanged.
        EXPECT_TRUE (bootloaderCommands (*device).empty());
        EXPECT_EQ (device->snapshot().closingCommandCount, 0);
    }
}

TEST_F (CommandLine, SettingsSetWritesTheNamedValuesAndShowReadsThemBack)
{
    CommandRig rig;
    auto device = rig.attachNormal();

    // Names and values are matched loosely: "vo3" is taken as Vo.3, and the label "User Click U.4"
    // is taken as the value user.
    EXPECT_EQ (rig.run (juce::StringArray { "settings", "set", "CL.4=User Click U.4", "vo3=7", "Vo.4=reduced" }), 0);
    EXPECT_EQ (rig.out, "Settings saved to device successfully.\n");
    // A save that changes something ends with one closing command.
    EXPECT_EQ (device->snapshot().closingCommandCount, 1);

    EXPECT_EQ (rig.run ("settings show"), 0);
    // CL.3 was not named in the set command, so it still shows its earlier value.
    EXPECT_EQ (rig.out, "8th note click sound (CL.3)    Same as CL.2\n"
                        "16th note click sound (CL.4)   User Click U.4\n"
                        "8th note click volume (Vo.3)   7\n"
                        "16th note click volume (Vo.4)  Vo.2 minus 18dB\n");

    EXPECT_EQ (rig.run ("settings show --json"), 0);
    // JSON gives both the stored value key and the printed label for each setting.
    EXPECT_EQ (rig.json()["settings"]["CL.4"]["value"].toString(), "user");
    EXPECT_EQ (rig.json()["settings"]["Vo.3"]["label"].toString(), "7");

    // The same values again: nothing to write, and no closing command.
    EXPECT_EQ (rig.run ("settings set CL.4=user Vo.3=7"), 0);
    EXPECT_EQ (rig.out, "Nothing to save, settings on the device already matching.\n");
    EXPECT_EQ (device->snapshot().closingCommandCount, 1);
}

TEST_F (CommandLine, FirmwareListCheckAndUpdate)
{
    CommandRig rig;
    publish (rig, { "5.3", "5.2" });
    auto device = rig.attachNormal();

    EXPECT_EQ (rig.run ("firmware list"), 0);
    EXPECT_EQ (rig.out, "Firmware versions offered for your Cadenzor, newest first:\n5.3\n5.2\n");

    EXPECT_EQ (rig.run ("firmware check --json"), 0);
    EXPECT_EQ (rig.json()["offer"].toString(), "upgrade");
    EXPECT_EQ (rig.json()["message"].toString(),
               "The current firmware of your Cadenzor is FW 5.2\n\nNew firmware available: FW 5.3");

    // With --progress=none nothing is written to stderr during the update.
    EXPECT_EQ (rig.run ("firmware update --yes --progress=none"), 0);
    EXPECT_EQ (rig.out, "Your Cadenzor has been successfully updated to FW 5.3.\n");
    EXPECT_EQ (rig.err, "");
    EXPECT_EQ (device->snapshot().firmwareVersion, parseVersion ("5.3"));

    EXPECT_EQ (rig.run ("firmware update"), 0); // nothing newer: nothing to ask
    EXPECT_EQ (rig.out, "Your Cadenzor already has the latest firmware.\n\nCurrent firmware version: FW 5.3\n");

    // Naming a version allows going back to 5.2 even though 5.3 is newer.
    EXPECT_EQ (rig.run ("firmware update 5.2 --yes --json"), 0);
    EXPECT_EQ (rig.json()["device"]["firmware"].toString(), "5.2");
}

TEST_F (CommandLine, ClickPrepareWritesExactlyTheSamplesAnUploadSends)
{
    CommandRig rig;
    auto device = rig.attachNormal();
    const auto tone = files.sine ("tone.wav");
    const auto wav = files.folder.getChildFile ("click.wav");

    ClickData expected;
    // ClickData's own preparation is the reference that both the prepared file and the uploaded
    // slot must match byte for byte.
    ASSERT_TRUE (expected.prepareClick (tone.getFullPathName(), true, false, true, true));

    EXPECT_EQ (rig.run (juce::StringArray { "click", "prepare", tone.getFullPathName(), "-o", wav.getFullPathName(), "--no-fade-out" }), 0);
    juce::MemoryBlock written;
    ASSERT_TRUE (wav.loadFileAsData (written));
    // The file is a 44-byte header followed by 8192 sample bytes.
    ASSERT_EQ (written.getSize(), 44u + 8192u);
    // Offset 24 of a standard 44-byte WAV header holds the sample rate as a little-endian 32-bit
    // value.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (written.getData()) + 24), 31915u);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (written.getData()) + 44, expected.samples.data(), 8192), 0);
    EXPECT_TRUE (device->snapshot().requests.empty()); // preparing never reaches the device

    EXPECT_EQ (rig.run (juce::StringArray { "click", "upload", tone.getFullPathName(), "--slot", "U.3", "--no-fade-out" }), 0);
    EXPECT_EQ (rig.out, "The custom click has been successfully uploaded to your device.\n");
    // The eight pages of slot 3, read back as bytes, must equal the reference samples exactly.
    EXPECT_EQ (slotBytes (*device, 3), std::vector<juce::uint8> (expected.samples.begin(), expected.samples.end()));

    EXPECT_EQ (rig.run ("factory-reset --yes"), 0);
    EXPECT_EQ (rig.out, "The device has been successfully reset to factory settings.\n");
    // After the reset, slot 3 reads as 8192 bytes of 0xFF, the same as pages that were never
    // written.
    EXPECT_EQ (slotBytes (*device, 3), std::vector<juce::uint8> (8192, 0xFF));
}

TEST_F (CommandLine, JsonCarriesErrorsToo)
{
    CommandRig rig;
    // With --json even a failure goes to stdout as a JSON object, and stderr stays empty.
    EXPECT_EQ (rig.run ("devices --json"), 3);
    EXPECT_FALSE ((bool) rig.json()["ok"]);
    EXPECT_EQ ((int) rig.json()["exitCode"], 3);
    EXPECT_EQ (rig.json()["error"].toString(), "No device connected.");
    EXPECT_EQ (rig.err, "");

    EXPECT_EQ (rig.run ("frobnicate --json"), 2);
    // The JSON error text carries neither the program-name prefix nor the usage hint.
    EXPECT_EQ (rig.json()["error"].toString(), "unknown command 'frobnicate'");
}

#if ! JUCE_WINDOWS // Ctrl-C is delivered here as a POSIX signal
TEST_F (CommandLine, DevicesWatchPrintsEachArrivalAndDepartureUntilInterrupted)
{
    // Blocked here before any thread starts, Ctrl-C reaches only the command's watcher.
    Cli::blockInterrupts();

    for (const bool json : { true, false })
    {
        SCOPED_TRACE (json ? "json" : "text");
        CommandRig rig;
        // A watch runs until it is interrupted, so it runs on its own thread while this one plugs
        // and unplugs the device.
        std::thread watching ([&] { rig.run (json ? "devices --watch --json" : "devices --watch"); });

        // Longer than the watch waits for the bus to be quiet.
        const auto letItLook = [] { juce::Thread::sleep (1200); };
        letItLook();
        // The JSON run watches a device running its firmware, and the text run watches one in its
        // bootloader.
        auto device = json ? rig.attachNormal() : rig.attachBootloader();
        letItLook();
        device->unplug();
        letItLook();
        device->plugIn();
        device->unplug(); // back and away before the bus is quiet: nothing to tell
        letItLook();
        // This SIGINT is what ends the watch, so the join below returns only after run has
        // finished.
        kill (getpid(), SIGINT);
        watching.join();
        allowServiceRequests(); // an interrupt cancels every service exchange, the next test's too

        EXPECT_EQ (rig.exitCode, Cli::exitInterrupted);
        juce::StringArray lines;
        lines.addLines (juce::String (rig.out).trimEnd());

        if (! json)
        {
            // In text mode the quick plug-in and unplug add no lines, so only the arrival and the
            // departure are printed.
            EXPECT_EQ (lines, juce::StringArray ({ "Cadenzor connected. Firmware version 5.2 (connected in bootloader mode)",
                                                   "The device was disconnected." }));
            EXPECT_TRUE (juce::String (rig.err).endsWith ("Interrupted. Stopped watching.\n")) << rig.err;
            continue;
        }

        // One JSON line each for the arrival and the departure, then one closing line that carries
        // the interrupt.
        ASSERT_EQ (lines.size(), 3) << rig.out;
        const auto arrived = juce::JSON::parse (lines[0]);
        EXPECT_EQ (arrived["event"].toString(), "arrived");
        EXPECT_EQ (arrived["status"].toString(), "Cadenzor connected. Firmware version 5.2");
        EXPECT_EQ (arrived["device"]["firmware"].toString(), "5.2");
        EXPECT_EQ (arrived["device"]["mode"].toString(), "normal");

        const auto left = juce::JSON::parse (lines[1]);
        EXPECT_EQ (left["event"].toString(), "left");
        EXPECT_EQ (left["status"].toString(), "The device was disconnected.");
        EXPECT_FALSE ((bool) left["device"]["connected"]);

        const auto end = juce::JSON::parse (lines[2]);
        EXPECT_EQ ((int) end["exitCode"], Cli::exitInterrupted);
        EXPECT_EQ (end["error"].toString(), "Interrupted. Stopped watching.");
    }
}
#endif

TEST_F (CommandLine, ADeviceAnotherProgramHoldsIsLeftAlone)
{
    CommandRig rig;
    auto device = rig.attachNormal();

    // The other program: its own libusb over the same bus, holding the vendor interface.
    Sim::VirtualUsbBackend otherProgram { rig.bus };
    // A second backend on the same bus opens the device first and holds its vendor interface.
    auto holder = std::make_unique<UsbLink> (otherProgram);
    ASSERT_EQ (holder->open(), usbSuccess);
    // The request count is taken after the holder has opened the device, so only requests the
    // command might send are counted.
    const auto requestsBefore = device->snapshot().requests.size();

    EXPECT_EQ (rig.run ("settings show"), 3);
    EXPECT_EQ (rig.err, "Error while connecting to the device: Another program is using the device. Close it (another "
                        "window or command of this tool, for example), then try again\n"
                        "Please try again. If this persists, try restarting this application.\n");
    EXPECT_EQ (device->snapshot().requests.size(), requestsBefore);
    EXPECT_TRUE (device->snapshot().midiReceived.empty()); // not reached through its MIDI port either

    holder.reset();
    // Once the holder is released the same command succeeds, which shows that the hold alone
    // caused the refusal.
    EXPECT_EQ (rig.run ("settings show"), 0);
}

TEST_F (CommandLine, AnInterruptedUpdateSaysWhereTheDeviceWasLeftAndARerunFinishes)
{
    // Ctrl-C while the device is away restarting, and as it shows up in its bootloader:
    // either way the command says it is in its bootloader, where it really ends up.
    const struct
    {
        const char* when;
        // Polled after each virtual wait; a true result triggers the interrupt.
        bool (*interruptNow) (Sim::VirtualMetronome&);
    } cases[] = {
        { "while it restarts", [] (Sim::VirtualMetronome& d) { return ! d.usbView().present; } },
        { "as it shows up in its bootloader",
          [] (Sim::VirtualMetronome& d) { return d.snapshot().bootloaderMode && d.usbView().present; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.when);
        allowServiceRequests();
        CommandRig rig;
        publish (rig, { "5.3" });
        auto device = rig.attachNormal();
        // A restart of 1500 ms spans several waits, so the "while it restarts" predicate has time
        // to see the device absent.
        device->update ([] (Sim::DeviceState& s) { s.restartDelayMs = 1500; });

        NoProgress progress;
        ScriptedQuestions yes { Cli::Questioner::Answer::yes };
        // Stays null except while the runner exists, so a wait outside the run never interrupts a
        // destroyed runner.
        Cli::CommandRunner* running = nullptr;

        struct InterruptingWaiter final : JobWaiter
        {
            InterruptingWaiter (Sim::SimClock& cl, Sim::VirtualMetronome& d, Cli::CommandRunner*& r,
                                bool (*when) (Sim::VirtualMetronome&))
                : clock (cl), device (d), runner (r), interruptNow (when) {}
            // Waits cost no real time: the virtual clock advances by ms, then the predicate
            // decides whether to interrupt now.
            void wait (JobControl&, int ms) override
            {
                clock.advance (std::chrono::milliseconds (ms));
                if (runner != nullptr && interruptNow (device))
                    runner->interrupt();
            }
            Sim::SimClock& clock;
            Sim::VirtualMetronome& device;
            Cli::CommandRunner*& runner;
            bool (*interruptNow) (Sim::VirtualMetronome&);
        } interrupting { rig.bus.getClock(), *device, running, c.interruptNow };

        // This replaces the rig's usual waiter for the interrupted run only; the rerun puts the
        // usual one back.
        rig.env.jobWaiter = &interrupting;
        Cli::CommandRequest request;
        request.command = "firmware update";
        {
            // CommandRunner is used directly rather than through run(), so the waiter can reach it
            // to interrupt and the scripted yes answers the confirmation.
            Cli::CommandRunner runner (rig.env, progress, yes);
            running = &runner;
            const auto result = runner.run (request);
            running = nullptr;

            EXPECT_EQ (result.exitCode, Cli::exitInterrupted);
            EXPECT_EQ (result.message, "Interrupted. The job stopped after the exchange in flight. The device now: Cadenzor "
                                       "connected. Firmware version 5.2\n(connected in bootloader mode)\nTo finish, run the "
                                       "update again: a device left in its bootloader waits there until it has its firmware.");
            // Exactly one question is asked, and it names both the current and the target version.
            EXPECT_EQ (yes.asked, juce::StringArray { "Update your Cadenzor from FW 5.2 to FW 5.3?" });
            EXPECT_TRUE (device->snapshot().flash.empty()); // stopped before programming
        }

        // The rerun is a new process, where the interrupted one's cancel no longer holds.
        allowServiceRequests();
        rig.env.jobWaiter = &rig.waiter;
        EXPECT_EQ (rig.run ("firmware update --yes"), 0) << rig.err;
        EXPECT_EQ (device->snapshot().firmwareVersion, parseVersion ("5.3"));
        // The rerun finishes from the bootloader and leaves the device running its new firmware.
        EXPECT_FALSE (device->snapshot().bootloaderMode);
    }
}

TEST_F (CommandLine, AnswerNoOnTheTerminalChangesNothing)
{
    CommandRig rig;
    auto device = rig.attachNormal();
    const Memory before (*device);
    NoProgress progress;
    ScriptedQuestions no { Cli::Questioner::Answer::no };
    Cli::CommandRunner runner (rig.env, progress, no);
    Cli::CommandRequest request;
    request.command = "factory-reset";

    const auto result = runner.run (request);
    // Answering no gives exitFailed instead of an error exit, with exactly one question asked and
    // memory left as it was.
    EXPECT_EQ (result.exitCode, Cli::exitFailed);
    EXPECT_EQ (result.message, "Cancelled: nothing was changed on the device.");
    EXPECT_EQ (no.asked, juce::StringArray { "Are you sure you want to reset the device to factory settings? This action "
                                             "cannot be undone." });
    EXPECT_TRUE (Memory (*device) == before);
}
