// The bootloader conversation, byte for byte at the virtual device: entering the
// bootloader, the verification pass and the programming pass, with their retries.
#include "UpdateRig.h"

#include "base/Crc32Words.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;
using Kind = Sim::FaultRule::Kind;
using Stage = Sim::FaultRule::Stage;

namespace
{
using Frame = std::vector<juce::uint8>;

// Builds the header and then each word in little-endian byte order; frame (0x10) is A5 10 5A EF.
Frame frame (int command, std::initializer_list<juce::uint32> words = {})
{
    Frame f { 0xA5, (juce::uint8) command, 0x5A, (juce::uint8) (command ^ 0xFF) };

    for (auto w : words)
        for (int shift = 0; shift < 32; shift += 8)
            f.push_back ((juce::uint8) (w >> shift));

    return f;
}

// A value travels as the value and then its bitwise complement, which makes a 12-byte frame.
Frame valueFrame (int command, juce::uint32 value) { return frame (command, { value, ~value }); }

/** The 19 frames that send one page and ask for its CRC check. */
std::vector<Frame> pageFrames (const Sim::PackageBuilder::Page& page)
{
    // One page is 17 chunk frames (0x70 to 0x80) of 15 words each, then 0x81 with word 255, then
    // 0x30 with the CRC of all 256 words: 19 frames.
    std::vector<Frame> frames;

    for (int k = 0; k < 17; ++k)
    {
        auto f = frame (0x70 + k);

        for (int i = 0; i < 15; ++i)
            for (int shift = 0; shift < 32; shift += 8)
                f.push_back ((juce::uint8) (page.data[(size_t) (15 * k + i)] >> shift));

        frames.push_back (f);
    }

    frames.push_back (frame (0x81, { page.data[255] }));
    frames.push_back (valueFrame (0x30, crc32Words (page.data.data(), page.data.size())));
    return frames;
}

/** A rig whose device answers at once after a restart, with the package downloaded
    and the device detected, as the job has it when the passes begin. */
struct PassRig : UpdateRig
{
    // inBootloader decides whether the device starts in bootloader mode or in its normal firmware.
    // Its restarts take 100 ms.
    explicit PassRig (bool inBootloader, int model = 1) : UpdateRig (model)
    {
        device->update ([inBootloader] (Sim::DeviceState& s)
        {
            s.restartDelayMs = 100;
            s.bootloaderMode = inBootloader;
        });
        detect();
        session.checkUnchanged(); // opens the link the job then uses
        catalogue.fetchCatalogue (session.modelType());
        catalogue.downloadPackage (newVersion, nullptr);
        // Progress from detection and download is dropped, so each test sees only the values of
        // the pass it runs.
        progress.clear();
    }

    std::vector<Frame> requestsSince (size_t from) const
    {
        const auto all = device->snapshot().requests;
        // from comes from requestCount taken before the pass, so only that pass's frames are
        // returned.
        return { all.begin() + (std::ptrdiff_t) from, all.end() };
    }

    size_t countOf (int command, size_t from = 0) const
    {
        const auto commands = bootloaderCommandsSince (from);
        return (size_t) std::count (commands.begin(), commands.end(), command);
    }
};
} // namespace

TEST (BootloaderSteps, VerificationEntersTheBootloaderAndChecksEveryPageWithoutWriting)
{
    PassRig rig (false);
    const auto from = rig.requestCount();

    ASSERT_TRUE (rig.programmer.verify (rig.catalogue, "5.3")) << rig.programmer.error();

    // Starting from normal firmware, the restart request goes out as four raw bytes rather than as
    // a frame. After it come two 0x10 queries and one 0x11 query, then the 19 frames of every
    // page. No 0x37, 0x20 or 0x27 frame follows.
    std::vector<Frame> expected { { 0x31, 0, 0, 0 }, frame (0x10), frame (0x10), frame (0x11) };
    for (const auto& page : rig.package.pages)
        for (auto& f : pageFrames (page))
            expected.push_back (f);

    EXPECT_EQ (rig.requestsSince (from), expected);
    const auto state = rig.device->snapshot();
    EXPECT_TRUE (state.bootloaderMode);
    // Verifying writes nothing: flash and the erased set stay empty and the version word keeps
    // 0x0282.
    EXPECT_TRUE (state.flash.empty());
    EXPECT_TRUE (state.erasedPages.empty());
    EXPECT_EQ (state.versionWord, 0x0282);
    EXPECT_EQ (rig.progress, (std::vector<double> { 0.0, 0.0, 0.1, 0.55, 1.0, 1.0 }));
    EXPECT_EQ (rig.session.mode(), ConnectionMode::Bootloader);
}

TEST (BootloaderSteps, ProgrammingSendsIvErasesProgramsEachPageThenErasesEmptyPagesAndWritesTheVersion)
{
    PassRig rig (true);
    const auto from = rig.requestCount();

    ASSERT_TRUE (rig.programmer.write (rig.catalogue, "5.3")) << rig.programmer.error();

    const auto& iv = rig.package.initVector;
    // The init vector frame (four words, then their complements) and 0x21 come before any page.
    std::vector<Frame> expected { frame (0x38, { iv[0], iv[1], iv[2], iv[3], ~iv[0], ~iv[1], ~iv[2], ~iv[3] }),
                                  frame (0x21) };
    for (const auto& page : rig.package.pages)
    {
        for (auto& f : pageFrames (page))
            expected.push_back (f);
        // Each page whose CRC matched is followed by 0x37 carrying its page word exactly as the
        // package stores it.
        expected.push_back (valueFrame (0x37, page.pageWord)); // bit 31 as the package has it
    }
    std::set<int> empty;
    // After the programmed pages, every page from 6 to 47 is erased one by one with 0x20: 42
    // frames.
    for (juce::uint32 p = 6; p < 48; ++p)
    {
        expected.push_back (valueFrame (0x20, p));
        empty.insert ((int) p);
    }
    // The version word is written last, after all pages.
    expected.push_back (valueFrame (0x27, 0x0283));

    EXPECT_EQ (rig.requestsSince (from), expected);

    const auto state = rig.device->snapshot();
    EXPECT_EQ (state.versionWord, 0x0283);
    EXPECT_EQ (state.erasedPages, empty);
    EXPECT_EQ (state.initVector, iv);
    ASSERT_EQ (state.flash.size(), 2u);
    EXPECT_EQ (state.flash.at (5).pageWord, 0x80000005u);
    EXPECT_EQ (state.flash.at (5).words, rig.package.pages[1].data);

    // From 0.1 the bar rises in equal steps of 0.1875 to 0.85, then sits at 0.9 once for each of
    // the 42 erased pages, and ends at 1.0.
    std::vector<double> progress { 0.0, 0.05, 0.1, 0.2875, 0.475, 0.6625, 0.85 };
    progress.insert (progress.end(), 42, 0.9);
    progress.push_back (1.0);
    ASSERT_EQ (rig.progress.size(), progress.size());
    for (size_t i = 0; i < progress.size(); ++i)
        EXPECT_NEAR (rig.progress[i], progress[i], 1e-12) << i;
}

TEST (BootloaderSteps, AStepIsTriedThreeTimesFromItsFirstFrame)
{
    for (int refusals : { 2, 3 })
    {
        PassRig rig (true);
        // Answering chunk 0x75 with 0xC0 instead of the expected 0xC1 counts as a refused step.
        for (int n = 1; n <= refusals; ++n)
            rig.device->addFault (replyWord (0x75, 0xC0, n));

        const bool verified = rig.programmer.verify (rig.catalogue, "5.3");

        EXPECT_EQ (verified, refusals < 3);
        // With 2 refusals, the first page is sent three times from 0x70 and the second page once,
        // which gives 4. With 3 refusals, the pass stops after the third try, which gives 3, and
        // no CRC frame is ever sent.
        EXPECT_EQ (rig.countOf (0x70), refusals < 3 ? 4u : 3u) << "each attempt starts again at frame 0x70";
        if (refusals == 3)
        {
            EXPECT_EQ (rig.programmer.error(), "Unexpected response from the device (support info:  C=0x75 R=0xc0)");
            EXPECT_EQ (rig.countOf (0x30), 0u);
        }
    }
}

TEST (BootloaderSteps, ACrcMismatchFailsVerificationAtOnceButIsResentOnceWhenProgramming)
{
    {
        PassRig rig (true);
        // Verification does not resend: it stops at the first page's CRC, after one 0x30 and one
        // 0x70.
        rig.device->addFault (fault (Kind::crcMismatch, 0x30, Stage::request, 1));
        EXPECT_FALSE (rig.programmer.verify (rig.catalogue, "5.3"));
        EXPECT_EQ (rig.programmer.error(), "The firmware '5.3' seems to be invalid, please try again and contact support");
        EXPECT_EQ (rig.countOf (0x30), 1u);
        EXPECT_EQ (rig.countOf (0x70), 1u);
    }

    const std::pair<int, const char*> mismatches[] = {
        { 1, nullptr },
        { 2, "An error occured while writing the firmware (invalid CRC), please try again (support info:  C=0x30 R=0xd7)" },
    };

    for (auto [count, message] : mismatches)
    {
        PassRig rig (true);
        for (int n = 1; n <= count; ++n)
            rig.device->addFault (fault (Kind::crcMismatch, 0x30, Stage::request, n));

        EXPECT_EQ (rig.programmer.write (rig.catalogue, "5.3"), count == 1);
        if (message != nullptr)
        {
            EXPECT_EQ (rig.programmer.error(), message);
        }
        // One mismatch resends that page, so there are 3 CRC frames for two pages and both pages
        // get programmed. Two mismatches on the same page fail after 2 CRC frames and before any
        // 0x37.
        EXPECT_EQ (rig.countOf (0x30), count == 1 ? 3u : 2u);
        EXPECT_EQ (rig.countOf (0x37), count == 1 ? 2u : 0u) << "a page is programmed only after its CRC matched";
    }
}

TEST (BootloaderSteps, AVersionTextThatDoesNotParseWritesTheErasedVersion)
{
    PassRig rig (true);
    const auto from = rig.requestCount();
    ASSERT_TRUE (rig.programmer.write (rig.catalogue, "five"));
    // A version text that does not parse is written as 0xFFFF.
    EXPECT_EQ (rig.requestsSince (from).back(), valueFrame (0x27, 0xFFFF));
}

TEST (BootloaderSteps, ConnectingReportsEachWayTheBootloaderCanFail)
{
    struct Case
    {
        const char* name;
        std::function<void (PassRig&)> arrange;
        const char* message;
        long waitedMs;
    };

    // waitedMs per case: 30 looks, 200 ms apart, when no bootloader ever appears; nothing when the
    // restart request times out; a single 200 ms look when the bootloader appears but names
    // another model.
    const Case cases[] = {
        { "never appears",
          [] (PassRig& r) { r.device->update ([] (Sim::DeviceState& s) { s.comesBackAfterRestart = false; }); },
          "Failed to connect to the device in bootloader mode, is your device showing 'rdy' or has a green light on?",
          30 * 200 },
        { "restart command times out", [] (PassRig& r) { r.device->addFault (fault (Kind::timeout, 0x31, Stage::request)); },
          "Failed to communicate with the device over USB, please try again", 0 },
        { "bootloader names another model",
          [] (PassRig& r) { r.device->addFault (replyWord (0x10, 0xFFFE0001)); },
          "It seems the bootloader of your device is corrupt, please contact support", 200 },
    };

    for (const auto& c : cases)
    {
        // Model 16 is expected here. replyWord (0x10, 0xFFFE0001) makes the model query answer 1,
        // a well-formed word (0xFFFE is ~0x0001) but the wrong model.
        PassRig rig (false, 16);
        c.arrange (rig);
        const auto waitedBefore = rig.waiter.totalWaitedMs();

        EXPECT_FALSE (rig.programmer.connect()) << c.name;
        EXPECT_EQ (rig.programmer.error(), c.message) << c.name;
        EXPECT_EQ (rig.waiter.totalWaitedMs() - waitedBefore, c.waitedMs) << c.name;
        // Never left marked as connected, so a later call cannot write to that device.
        EXPECT_NE (rig.session.mode(), ConnectionMode::Bootloader) << c.name;
    }
}

TEST (BootloaderSteps, ConnectingFromBootloaderModeTouchesNothingAndFromMidiSendsTheRestartRequest)
{
    {
        PassRig rig (true);
        const auto transfers = rig.device->snapshot().transferCount;
        EXPECT_TRUE (rig.programmer.connect());
        // A device already in bootloader mode gets no transfer at all, and progress shows only its
        // first 0.0.
        EXPECT_EQ (rig.device->snapshot().transferCount, transfers);
        EXPECT_EQ (rig.progress, std::vector<double> { 0.0 });
    }

    // A device whose vendor interface cannot be used is asked through MIDI.
    UpdateRig rig;
    // Without a usable vendor interface, the session falls back to MIDI, so the restart request
    // must go out as a SysEx message.
    rig.device->update ([] (Sim::DeviceState& s) { s.normalVendorInterface = false; });
    rig.detect();
    ASSERT_TRUE (rig.session.checkUnchanged());
    ASSERT_EQ (rig.session.mode(), ConnectionMode::Midi);

    EXPECT_TRUE (rig.programmer.connect()) << rig.programmer.error();
    EXPECT_EQ (rig.device->snapshot().midiReceived.back(), bytes ({ 0xF0, 0x00, 0x3B, 0x6C, 0x1E, 0x5B, 0x62, 0xF7 }));
    EXPECT_EQ (rig.session.mode(), ConnectionMode::Bootloader);
    EXPECT_EQ (rig.waiter.totalWaitedMs(), 1600); // a 1.5 s restart, looked for every 200 ms
}

TEST (BootloaderSteps, WithoutReadyMidiPortsNothingIsSentAndTheWaitStillLooksForABootloader)
{
    for (bool putIntoBootloaderByHand : { false, true })
    {
        UpdateRig rig;
        rig.device->update ([] (Sim::DeviceState& s) { s.normalVendorInterface = false; });
        rig.detect();
        ASSERT_TRUE (rig.session.checkUnchanged());
        ASSERT_EQ (rig.session.mode(), ConnectionMode::Midi);

        // The ports went away after the check.
        rig.device->update ([] (Sim::DeviceState& s) { s.midiPorts = false; });
        // The port lists are refreshed after the ports were removed, so opening them fails before
        // connect runs.
        rig.session.midi().refreshDeviceLists();
        ASSERT_FALSE (rig.session.midi().openPorts());
        const auto received = rig.device->snapshot().midiReceived.size();

        // The scripted waiter runs the callback during the waits. Only when
        // putIntoBootloaderByHand is set does it start a restart into bootloader mode.
        ScriptedWaiter hands (rig.bus.getClock(), 3, [&rig, putIntoBootloaderByHand]
        {
            if (putIntoBootloaderByHand)
                rig.device->beginRestart (true);
        });
        rig.useWaiter (&hands);

        EXPECT_EQ (rig.programmer.connect(), putIntoBootloaderByHand);
        // Neither run sends any MIDI, whether or not a bootloader turns up.
        EXPECT_EQ (rig.device->snapshot().midiReceived.size(), received);
        if (! putIntoBootloaderByHand)
        {
            EXPECT_EQ (rig.programmer.error(), "Failed to connect to the device in bootloader mode, is your device "
                                                   "showing 'rdy' or has a green light on?");
            // Without a bootloader the wait gives up after the same 30 looks as a device that
            // never reappears.
            EXPECT_EQ (hands.waits, 30);
        }
    }
}
