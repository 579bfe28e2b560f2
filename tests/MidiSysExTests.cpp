/*
 * Drives MIDISysExComm against simulated devices and checks what it finds, decodes and sends. The
 * tests cover matching ports by name, counting matches, port lists cached until refreshed, and
 * decoding identity replies. They also cover falling back to the legacy request for old
 * bootloaders, ignoring stray or late messages, and the request that restarts a device into its
 * bootloader. Tests that vary one thing build a fresh MidiRig per case. The last test uses the
 * real JUCE backend and checks only what holds on a machine with no device.
 */
#include "MidiRig.h"
#include "VirtualMidiDevice.h"

#include "device/JuceMidiBackend.h"
#include "device/MIDISysExComm.h"
#include "device/MidiListWatcher.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Korvane;
using namespace Korvane::Test;
using Messages = std::vector<std::vector<juce::uint8>>;

namespace
{
// Gives each test its own rig, so devices attached in one test never show up as ports in another.
struct MidiSysExTest : ::testing::Test
{
    MidiRig rig;
};

// The defaults stand until identify() writes over them, so a failed call leaves a result that
// cannot be taken for a real model.
struct Identity
{
    bool ok = false;
    juce::int16 version = 0;
    int model = -1;
};

Identity identify (MIDISysExComm& comm)
{
    Identity result;
    result.ok = comm.identify (result.version, result.model);
    return result;
}

// Polls up to 400 times, 5 ms apart, which is about 2 s in all. It then asks once more, so a
// condition that turns true after the last sleep still counts.
bool waitFor (const std::function<bool()>& condition)
{
    for (int i = 0; i < 400 && ! condition(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    return condition();
}
} // namespace

TEST_F (MidiSysExTest, PortNamesMatchByModelNamePrefixWithoutCase)
{
    // A port matches when its name begins with the model's name, ignoring case. A prefix such as
    // "USB " in front, a text before the name, or a shortened name gives no match.
    const std::tuple<int, const char*, bool> cases[] = {
        { 1, "Cadenzor 1", true },
        { 1, "CADENZOR 2", true },
        { 1, "cadenzor", true },
        { 16, "Pendel II 1", true },
        { 16, "PENDEL II 3", true },
        { 1, "USB Cadenzor 1", false },
        { 1, "2- Cadenzor", false },
        { 1, "Cadenz 1", false },
        { 16, "Pendel 1", false },
    };

    for (auto [model, name, matches] : cases)
    {
        // A fresh rig for each case, so ports from earlier cases do not raise the match count.
        MidiRig local;
        auto device = local.attach (model);
        local.midi.setPortName (device, name);
        MIDISysExComm comm (local.midi);

        EXPECT_EQ (comm.openPorts(), matches) << name;
        EXPECT_EQ (comm.isReady(), matches) << name;
        EXPECT_EQ (comm.getPortMatchCount(), matches ? 1 : 0) << name;

        const auto result = identify (comm);
        EXPECT_EQ (result.ok, matches) << name;
        // A name that does not match gets no message at all, not even the identity request.
        EXPECT_EQ (midiReceived (*device), matches ? Messages { identityRequestBytes } : Messages {}) << name;

        if (matches)
        {
            EXPECT_EQ (result.model, model) << name;
            EXPECT_EQ (result.version, 0x0282) << name;
        }
    }
}

TEST_F (MidiSysExTest, TwoDevicesAreCountedAndOnlyTheFirstIsOpened)
{
    auto first = rig.attach (1, 0x0282);
    auto second = rig.attach (1, 0x0283);
    MIDISysExComm comm (rig.midi);

    // Both devices' ports match and are counted, but only the first one's ports are opened. The
    // reply's version 0x0282 therefore comes from the first device.
    ASSERT_TRUE (comm.openPorts());
    EXPECT_EQ (comm.getPortMatchCount(), 2);

    const auto result = identify (comm);
    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.version, 0x0282);
    EXPECT_EQ (midiReceived (*first), Messages { identityRequestBytes });
    EXPECT_TRUE (midiReceived (*second).empty());
}

TEST_F (MidiSysExTest, CadenzorIsSearchedFirstAndBothModelsAreCounted)
{
    auto pendel = rig.attach (16, 0x0301);
    auto cadenzor = rig.attach (1, 0x0282);
    // A port of an unrelated name sits beside the two devices. The test checks that nothing is
    // sent to it.
    rig.midi.addForeignPort ("Midi Through Port-0");
    MIDISysExComm comm (rig.midi);

    ASSERT_TRUE (comm.openPorts());
    EXPECT_EQ (comm.getPortMatchCount(), 2);
    // Cadenzor (model 1) is the expected model even though the Pendel II was attached first.
    EXPECT_EQ (comm.getExpectedModel(), 1);

    const auto result = identify (comm);
    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.model, 1);
    EXPECT_EQ (midiReceived (*cadenzor), Messages { identityRequestBytes });
    EXPECT_TRUE (midiReceived (*pendel).empty());
    EXPECT_TRUE (rig.midi.foreignReceived().empty());
}

TEST_F (MidiSysExTest, PortListsAreTheCachedOnesUntilRefreshed)
{
    // Built before any device is attached, so the port lists it caches are empty.
    MIDISysExComm comm (rig.midi);
    auto device = rig.attach();

    // Fails because the device's ports are not yet in the cached lists. Only refreshDeviceLists()
    // reads them again.
    EXPECT_FALSE (comm.openPorts());

    comm.refreshDeviceLists();
    EXPECT_TRUE (comm.openPorts());
}

TEST_F (MidiSysExTest, DeviceListSubscriptionReportsOnlyChanges)
{
    int changes = 0;
    auto subscription = rig.midi.subscribeToDeviceListChanges ([&] { ++changes; });
    // The subscription is a MidiListWatcher. checkNow() makes it compare the port list at once, so
    // the test decides when a change is seen.
    auto* watcher = dynamic_cast<MidiListWatcher*> (subscription.get());
    ASSERT_NE (watcher, nullptr);

    watcher->checkNow();
    EXPECT_EQ (changes, 0);

    auto device = rig.attach();
    watcher->checkNow();
    // A second check on an unchanged list reports nothing, so one attach counts as exactly one
    // change.
    watcher->checkNow();
    EXPECT_EQ (changes, 1);

    device->unplug();
    watcher->checkNow();
    EXPECT_EQ (changes, 2);
}

TEST_F (MidiSysExTest, WithoutBothPortsNothingIsSent)
{
    // An output named like a model with no input of that name, and an input alone.
    rig.midi.addForeignPort ("Cadenzor 1", false, true);
    // Each name has only half of the input and output pair. The match count is 1, yet openPorts()
    // fails.
    rig.midi.addForeignPort ("Pendel II 1", true, false);
    MIDISysExComm comm (rig.midi);

    EXPECT_FALSE (comm.openPorts());
    EXPECT_FALSE (comm.isReady());
    EXPECT_EQ (comm.getPortMatchCount(), 1);

    EXPECT_FALSE (identify (comm).ok);
    // While the ports are not ready, every send does nothing: none of these calls reaches the
    // foreign ports.
    comm.sendBootloaderRequest();
    const juce::uint8 body[] = { 0x01 };
    comm.sendSysEx (body, 1);
    EXPECT_FALSE (comm.hasOldBootloader());
    EXPECT_TRUE (rig.midi.foreignReceived().empty());
}

TEST_F (MidiSysExTest, IdentityReplyIsDecodedFromFourBitPieces)
{
    // model, firmware, data bytes in the reply
    const std::tuple<int, juce::uint16, int> cases[] = {
        { 1, 0x0282, 8 },
        { 16, 0x0301, 8 },
        { 16, 0x4283, 12 },  // beta channel bits, extra data bytes ignored
        { 1, 0xC07F, 9 },
    };

    for (auto [model, firmware, dataBytes] : cases)
    {
        MidiRig local;
        // Each case sets how many data bytes the identity reply carries. Replies with more than 8
        // must still decode to the same model and firmware.
        auto device = local.attach (model, firmware, [&] (Sim::DeviceState& s) { s.identityReplyDataBytes = dataBytes; });
        MIDISysExComm comm (local.midi);
        ASSERT_TRUE (comm.openPorts());

        const auto result = identify (comm);
        EXPECT_TRUE (result.ok) << firmware;
        EXPECT_EQ (result.model, model);
        // The cast is needed because version is a signed 16-bit value. For example, 0xC07F read as
        // int16 is -16257, and only the cast brings it back to 0xC07F for the comparison.
        EXPECT_EQ ((juce::uint16) result.version, firmware);
        EXPECT_TRUE (comm.isIdentified());
        EXPECT_FALSE (comm.hasOldBootloader());
        EXPECT_EQ (midiReceived (*device), Messages { identityRequestBytes });
    }
}

TEST_F (MidiSysExTest, PendelReportingCadenzorIsAcceptedOnlyWithVersion3_1)
{
    // A Pendel II whose MIDI reply claims model 1. At version 0x0181 the claim is accepted, and
    // the expected model switches to 1.
    auto device = rig.attach (16, 0x0181, [] (Sim::DeviceState& s) { s.midiReportedModel = 1; });
    MIDISysExComm comm (rig.midi);
    ASSERT_TRUE (comm.openPorts());
    ASSERT_EQ (comm.getExpectedModel(), 16);

    const auto result = identify (comm);
    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.model, 1);
    EXPECT_EQ (result.version, 0x0181);
    EXPECT_EQ (comm.getExpectedModel(), 1);
    EXPECT_EQ (midiReceived (*device), Messages { identityRequestBytes });
}

TEST_F (MidiSysExTest, PendelReportingCadenzorWithAnotherVersionFailsWithoutLegacyRequest)
{
    // The same claim at 0x0182 is refused. The expected model stays 16, and no legacy request
    // follows, although the reply named Cadenzor.
    auto device = rig.attach (16, 0x0182, [] (Sim::DeviceState& s) { s.midiReportedModel = 1; });
    MIDISysExComm comm (rig.midi);
    ASSERT_TRUE (comm.openPorts());

    EXPECT_FALSE (identify (comm).ok);
    EXPECT_FALSE (comm.isIdentified());
    EXPECT_EQ (comm.getExpectedModel(), 16);
    EXPECT_EQ (midiReceived (*device), Messages { identityRequestBytes });
}

TEST_F (MidiSysExTest, OldBootloaderIsIdentifiedThroughLegacyReplyOfTheRightLength)
{
    // data bytes of the legacy reply, firmware, accepted; the legacy reply carries
    // major and minor but no release channel
    const std::tuple<int, juce::uint16, bool> cases[] = {
        { 164, 0x0205, true }, { 224, 0x0101, true }, { 230, 0x3FFF, true },
        { 164, 0x0000, true }, { 164, 0x3F80, true }, { 164, 0x017F, true },
        { 163, 0x0205, false }, { 165, 0x0205, false }, { 200, 0x0205, false },
        { 223, 0x0205, false }, { 3, 0x0205, false },
    };

    for (auto [dataBytes, firmware, accepted] : cases)
    {
        MidiRig local;
        auto device = local.attach (1, firmware, [&] (Sim::DeviceState& s)
        {
            s.oldBootloader = true;
            s.legacyReplyDataBytes = dataBytes;
        });
        MIDISysExComm comm (local.midi);
        ASSERT_TRUE (comm.openPorts());

        const auto result = identify (comm);
        EXPECT_EQ (result.ok, accepted) << dataBytes;
        EXPECT_EQ (comm.hasOldBootloader(), accepted) << dataBytes;
        // After a failed identity request, a Cadenzor always gets the legacy request, whether or
        // not its legacy reply is then accepted.
        EXPECT_EQ (midiReceived (*device), (Messages { identityRequestBytes, legacyRequestBytes })) << dataBytes;

        if (accepted)
        {
            EXPECT_EQ (result.model, 1);
            // Firmware up to 0x3FFF survives the round trip through the legacy reply.
            EXPECT_EQ ((juce::uint16) result.version, firmware) << dataBytes;
        }
    }
}

TEST_F (MidiSysExTest, LegacyVersionIsReadFromTheLastFourDataBytes)
{
    // 164 data bytes ending in a = 7F, b = 0F, c = 0B, e = 7E: the major part is
    // ((e << 4 | c) & 7F) = 6B, and (b & 7) << 4 overlaps a's bits: 0x35FF.
    std::vector<juce::uint8> raw { 0xF0 };
    raw.insert (raw.end(), 160, 0x00);
    // The 160 filler zeros and the four version bytes make 164 data bytes, a length the previous
    // test accepts.
    raw.insert (raw.end(), { 0x7F, 0x0F, 0x0B, 0x7E, 0xF7 });

    MidiRig local;
    local.attach (1, 0x0282, [&] (Sim::DeviceState& s)
    {
        s.oldBootloader = true;
        s.midiRawReply = raw;
    });
    MIDISysExComm comm (local.midi);
    ASSERT_TRUE (comm.openPorts());

    const auto result = identify (comm);
    ASSERT_TRUE (result.ok);
    EXPECT_EQ ((juce::uint16) result.version, 0x35FF);
    EXPECT_TRUE (comm.hasOldBootloader());
}

TEST_F (MidiSysExTest, FailedIdentityTriesTheLegacyRequestOnlyForCadenzor)
{
    // One failure case: the device's model, the fault set in its state, and the exact messages it
    // must have received.
    struct Case
    {
        const char* what;
        int model;
        std::function<void (Sim::DeviceState&)> fault;
        Messages received;
    };

    const Messages both { identityRequestBytes, legacyRequestBytes };
    const Messages identityOnly { identityRequestBytes };
    const Case cases[] = {
        { "silent Cadenzor", 1, [] (Sim::DeviceState& s) { s.midiSilent = true; }, both },
        { "silent Pendel II", 16, [] (Sim::DeviceState& s) { s.midiSilent = true; }, identityOnly },
        { "short reply", 1, [] (Sim::DeviceState& s) { s.identityReplyDataBytes = 7; }, both },
        { "wrong model", 1, [] (Sim::DeviceState& s) { s.midiReportedModel = 16; }, both },
        { "unknown model", 16, [] (Sim::DeviceState& s) { s.midiReportedModel = 5; }, identityOnly },
        { "note only", 16, [] (Sim::DeviceState& s) { s.midiRawReply = { 0x90, 0x3C, 0x64 }; }, identityOnly },
        { "F0 alone", 16, [] (Sim::DeviceState& s) { s.midiRawReply = { 0xF0 }; }, identityOnly },
        { "empty SysEx", 16, [] (Sim::DeviceState& s) { s.midiRawReply = { 0xF0, 0xF7 }; }, identityOnly },
        // nine bytes after F0 but no F7: not a complete reply
        { "unterminated", 16, [] (Sim::DeviceState& s) { s.midiRawReply = { 0xF0, 0, 1, 0, 0, 2, 8, 2, 0, 0 }; }, identityOnly },
    };

    for (const auto& c : cases)
    {
        MidiRig local;
        // Every case starts at firmware 0x0282; only the fault differs.
        auto device = local.attach (c.model, 0x0282, c.fault);
        MIDISysExComm comm (local.midi);
        ASSERT_TRUE (comm.openPorts()) << c.what;

        // The value 77 is not what a reply would carry, so it shows that a failed identify()
        // leaves both outputs untouched.
        juce::int16 version = 77;
        int model = 77;
        EXPECT_FALSE (comm.identify (version, model)) << c.what;
        EXPECT_EQ (version, 77) << c.what;
        EXPECT_EQ (model, 77) << c.what;
        EXPECT_FALSE (comm.isIdentified()) << c.what;
        EXPECT_FALSE (comm.hasOldBootloader()) << c.what;
        // The legacy request goes only to model 1. A Cadenzor whose reply names model 16 still
        // gets it, while every Pendel II case sees only the identity request.
        EXPECT_EQ (midiReceived (*device), c.received) << c.what;
    }
}

TEST_F (MidiSysExTest, NoteBeforeTheReplyDoesNotEndTheWait)
{
    // The reply follows the note later; a wait ended by the note would miss it.
    auto device = rig.attach (16, 0x0301, [] (Sim::DeviceState& s)
    {
        s.midiNoteFirst = true;
        // The note arrives first, and the reply comes 150 ms later.
        s.midiReplyDelayMs = 150;
    });
    MIDISysExComm comm (rig.midi);
    ASSERT_TRUE (comm.openPorts());

    const auto result = identify (comm);
    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.version, 0x0301);
    EXPECT_EQ (midiReceived (*device), Messages { identityRequestBytes });
}

TEST_F (MidiSysExTest, WhatArrivedWhileNoRequestWaitedIsNeverTakenForTheReply)
{
    // 164 data bytes of an old bootloader's reply whose first eight would decode as a
    // Cadenzor 5.2 identity: taken for the identity reply, it would hide the old bootloader.
    auto legacyLikeIdentity = Sim::legacyIdentityReply (0x0205, 164);
    // Skips each reply's leading byte and copies the identity reply's eight data bytes over the
    // first eight data bytes of the legacy reply.
    std::copy_n (Sim::identityReply (1, 0x0205, 8).begin() + 1, 8, legacyLikeIdentity.begin() + 1);
    const auto pause = [] (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); };

    struct Case
    {
        const char* what;
        int model;
        std::function<void (Sim::DeviceState&)> setUp;
        // Makes the stray message arrive while no request waits; then readies the device.
        std::function<void (MidiRig&, const std::shared_ptr<Sim::VirtualMetronome>&, MIDISysExComm&)> stray;
        juce::uint16 version;
        bool oldBootloader;
    };

    // The device's own reply comes 100 ms after the request, well after a stray message.
    const Case cases[] = {
        { "identity reply after its time-out", 16, [] (Sim::DeviceState& s) { s.midiReplyDelayMs = 700; },
          [&] (MidiRig&, const auto& device, MIDISysExComm& comm)
          {
              // The first call gives up before the 700 ms reply arrives. After the pause, that
              // late 0x0202 reply lands while nothing waits. The device then answers 0x0203 within
              // 100 ms, so reading 0x0203 shows the late reply was dropped.
              EXPECT_FALSE (identify (comm).ok);
              pause (400); // the 5.2 reply arrives; then the device runs 5.3
              device->update ([] (Sim::DeviceState& s) { s.firmwareVersion = 0x0203; s.midiReplyDelayMs = 100; });
          },
          0x0203, false },
        { "identity sent unasked", 16, [] (Sim::DeviceState& s) { s.midiReplyDelayMs = 100; },
          [&] (MidiRig& local, const auto& device, MIDISysExComm&)
          {
              // An unasked Pendel II identity reply, 0x0101, arrives 50 ms before the request. The
              // result must still be the device's own 0x0202.
              local.midi.sendUnasked (device, Sim::identityReply (16, 0x0101, 8));
              pause (50);
          },
          0x0202, false },
        { "old bootloader's reply after its time-out", 1,
          [&] (Sim::DeviceState& s) { s.oldBootloader = true; s.midiRawReply = legacyLikeIdentity; s.midiReplyDelayMs = 700; },
          [&] (MidiRig&, const auto& device, MIDISysExComm& comm)
          {
              // The old bootloader's reply arrives late, as in the first case. The next call must
              // then read it as a legacy reply of 0x0205, and not as the stray identity that its
              // first bytes resemble.
              EXPECT_FALSE (identify (comm).ok);
              pause (400);
              device->update ([] (Sim::DeviceState& s) { s.midiReplyDelayMs = 100; });
          },
          0x0205, true },
    };

    for (const auto& c : cases)
    {
        MidiRig local;
        // Every case starts at firmware 0x0202. Each case's version field is what the second
        // identify() must report.
        auto device = local.attach (c.model, 0x0202, c.setUp);
        MIDISysExComm comm (local.midi);
        ASSERT_TRUE (comm.openPorts()) << c.what;
        c.stray (local, device, comm);

        const auto result = identify (comm);
        EXPECT_TRUE (result.ok) << c.what;
        EXPECT_EQ ((juce::uint16) result.version, c.version) << c.what;
        EXPECT_EQ (comm.hasOldBootloader(), c.oldBootloader) << c.what;
    }
}

TEST_F (MidiSysExTest, IdentifyWorksAgainOnTheSamePorts)
{
    auto device = rig.attach (1, 0x0282);
    MIDISysExComm comm (rig.midi);
    ASSERT_TRUE (comm.openPorts());

    EXPECT_TRUE (identify (comm).ok);
    device->update ([] (Sim::DeviceState& s) { s.firmwareVersion = 0x0283; });
    const auto second = identify (comm);
    EXPECT_TRUE (second.ok);
    EXPECT_EQ (second.version, 0x0283);
    // Two identity requests and no legacy request: the second call reuses the open ports and reads
    // the changed firmware.
    EXPECT_EQ (midiReceived (*device), (Messages { identityRequestBytes, identityRequestBytes }));
}

TEST_F (MidiSysExTest, BootloaderRequestRestartsTheDeviceIntoItsBootloader)
{
    auto device = rig.attach (1, 0x0282);
    MIDISysExComm comm (rig.midi);
    ASSERT_TRUE (comm.openPorts());

    comm.sendBootloaderRequest();

    EXPECT_EQ (midiReceived (*device), Messages { bootloaderRequestBytes });
    // The restart does not happen at once, so the test polls until the device is in bootloader
    // mode and present on USB again.
    EXPECT_TRUE (waitFor ([&] { return device->snapshot().bootloaderMode && device->usbView().present; }));

    // In bootloader mode the device has no MIDI ports, and the old ones lead nowhere.
    EXPECT_TRUE (rig.midi.availableOutputs().isEmpty());
    EXPECT_TRUE (rig.midi.availableInputs().isEmpty());
    // The open ports lead nowhere, so identify() fails and the device receives nothing beyond the
    // bootloader request.
    EXPECT_FALSE (identify (comm).ok);
    EXPECT_EQ (midiReceived (*device), Messages { bootloaderRequestBytes });

    comm.refreshDeviceLists();
    // Even after a refresh no ports match, since a device in bootloader mode has no MIDI ports.
    EXPECT_FALSE (comm.openPorts());
}

TEST_F (MidiSysExTest, VirtualPortsAreNamedAfterTheModelWithUniqueIdentifiers)
{
    rig.attach (1);
    rig.attach (16);
    rig.attach (1);
    // The fourth device is in bootloader mode and has no ports, so three outputs and three inputs
    // remain.
    rig.attach (1)->update ([] (Sim::DeviceState& s) { s.bootloaderMode = true; });

    const auto outputs = rig.midi.availableOutputs();
    const auto inputs = rig.midi.availableInputs();
    ASSERT_EQ (outputs.size(), 3);
    ASSERT_EQ (inputs.size(), 3);
    EXPECT_EQ (outputs[0].name, "Cadenzor 1");
    EXPECT_EQ (outputs[1].name, "Pendel II 1");
    // Both Cadenzors are named "Cadenzor 1", so only the identifiers tell them apart.
    EXPECT_EQ (inputs[2].name, "Cadenzor 1");
    EXPECT_NE (outputs[0].identifier, outputs[2].identifier);
    EXPECT_NE (inputs[0].identifier, inputs[2].identifier);
}

TEST (JuceMidiBackendTest, UnknownPortsDoNotOpen)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    JuceMidiBackend backend;
    MIDISysExComm comm (backend);
    const juce::uint8 body[] = { 0x01 };

    EXPECT_EQ (backend.openOutput ("no such port"), nullptr);
    EXPECT_EQ (backend.openInput ("no such port", comm), nullptr);

    // The real backend may list real ports. openPorts() is checked only when the machine lists no
    // outputs.
    if (backend.availableOutputs().isEmpty())
    {
        EXPECT_FALSE (comm.openPorts());
    }

    // Ports were never opened, so the comm is not ready when this send is made.
    comm.sendSysEx (body, 1); // not ready: nothing to send to, and no crash
}
