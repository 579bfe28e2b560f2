/*
 * Tests that drive a CommandChannel against a simulated metronome's EEPROM: reading settings
 * pages, writing the configuration, erasing presets, and applying factory values and panel box
 * choices. Bytes 0 to 25 of the configuration are page 0 offsets 0 to 15, then page 1 offsets 0 to
 * 9, and the six-byte preset tail is page 1 offsets 10 to 15. The channel keeps a loaded copy, a
 * working copy that the setters edit, and the tail. A write compares the loaded copy with the
 * device to choose between writing, nothing to save, or a changed-on-device refusal. Faults
 * injected per command and page show which copies survive each failure and which error text is
 * reported.
 */
#include "VirtualRig.h"

#include "ui/BoxSelections.h"
#include "settings/CommandChannel.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Korvane;
using namespace Korvane::Test;
using Kind = Sim::FaultRule::Kind;
using Stage = Sim::FaultRule::Stage;
using Pages = std::array<Sim::EepromPage, Sim::eepromPageCount>;

namespace
{
// Expected error texts, compared verbatim with getSettingsError().
constexpr auto disconnectedText = "The device was disconnected!";
constexpr auto readFailedText = "Failed to communicate with the device over USB";
constexpr auto layoutText = "Factory reset failed. Please update your firmware before using this function.";

/** A fault on one settings page: command 0x40 (read) or 0x50 (write), page index as
    argument. A CRC mismatch is the device's own check of the request, so it acts there. */
Sim::FaultRule pageFault (int command, int page, Kind kind, juce::uint32 word = 0)
{
    // The third field stays 0 for every page fault here. The word is the status the device sends
    // back in place of its own when the kind uses one, such as wrongReply.
    return { command, page, 0, kind == Kind::crcMismatch ? Stage::request : Stage::reply, kind, word };
}

/** The pages that the device's requests with this command (0x40 read, 0x50 write) addressed, in order. */
std::vector<int> requestedPages (const Sim::VirtualMetronome& device, int command)
{
    std::vector<int> pages;

    // Requests shorter than 4 bytes are skipped. Byte 0 is the command and byte 1 the page, so
    // writing pages 0 and 1 yields {0, 1}.
    for (const auto& r : device.snapshot().requests)
        if (r.size() >= 4 && r[0] == command)
            pages.push_back (r[1]);

    return pages;
}

// Each test gets its own rig and device, and one channel bound to that rig's USB.
struct SettingsTest : ::testing::Test
{
    UsbRig rig;
    std::shared_ptr<Sim::VirtualMetronome> device = rig.attachNormal();
    CommandChannel channel { rig.usb };

    Pages eeprom() const { return device->snapshot().eeprom; }

    void setDeviceByte (int page, int index, juce::uint8 value)
    {
        // Writes go straight into the simulated EEPROM with no USB traffic, which stands for a
        // change made on the device behind the channel's back.
        device->update ([=] (Sim::DeviceState& s) { s.eeprom[(size_t) page][(size_t) index] = value; });
    }

    std::vector<int> pagesOf (int command) const { return requestedPages (*device, command); }
    std::vector<int> writtenPages() const { return pagesOf (0x50); }
};

const std::vector<int> noPages;
const std::vector<int> configPages { 0, 1 };
} // namespace

//==============================================================================
// Reading

TEST_F (SettingsTest, ReadFillsBothCopiesAndTheTailFromPagesZeroAndOne)
{
    ASSERT_TRUE (channel.readSettings());
    const auto pages = eeprom();

    // Worked mapping: byte i lives at page i / 16, offset i % 16, so byte 21 is page 1, offset 5.
    for (size_t i = 0; i < 26; ++i)
        EXPECT_EQ (channel.getLoadedConfig().bytes[i], pages[i / 16][i % 16]) << i;

    EXPECT_EQ (channel.getWorkingConfig(), channel.getLoadedConfig());
    EXPECT_EQ (channel.getPresetTail(), (PresetTail { 0x11, 0x22, 0x33, 0x44, 0x55, 0x66 }));
    EXPECT_EQ (pagesOf (0x40), configPages);

    const auto first = channel.getLoadedConfig();
    // A second read of unchanged pages must reproduce both copies exactly.
    ASSERT_TRUE (channel.readSettings());
    EXPECT_EQ (channel.getLoadedConfig(), first);
    EXPECT_EQ (channel.getWorkingConfig(), first);
}

TEST_F (SettingsTest, AFailedPageReadLeavesEveryCopyUntouched)
{
    const Sim::FaultRule faults[] = {
        pageFault (0x40, 1, Kind::wrongReply, 0x11), // a status other than 0x10 is no data
        pageFault (0x40, 1, Kind::shortTransfer),
        pageFault (0x40, 1, Kind::timeout),
        pageFault (0x40, 0, Kind::wrongReply, 0x34),
    };

    for (const auto& f : faults)
    {
        UsbRig local;
        auto dev = local.attachNormal();
        CommandChannel ch (local.usb);
        ASSERT_TRUE (ch.readSettings());
        // This makes the working copy differ from the loaded one, so the check also shows that a
        // failed read does not reset unsaved edits.
        ch.setClickVolume8th (6);
        const auto loaded = ch.getLoadedConfig();
        const auto working = ch.getWorkingConfig();
        const auto tail = ch.getPresetTail();

        dev->update ([] (Sim::DeviceState& s)
        {
            // Because page 0 reads fine while page 1 fails, a partial read must not leave page 0's
            // new value committed.
            s.eeprom[0][4] = 99;  // page 0 changes, and reads fine
            s.eeprom[1][12] = 0;  // so does the tail
        });
        dev->addFault (f);

        EXPECT_FALSE (ch.readSettings());
        EXPECT_EQ (ch.getSettingsError(), readFailedText);
        // For the first three faults a successful page 0 read still leaves no trace. The page 0
        // fault fails before anything is read.
        EXPECT_EQ (ch.getLoadedConfig(), loaded) << f.argument;
        EXPECT_EQ (ch.getWorkingConfig(), working);
        EXPECT_EQ (ch.getPresetTail(), tail);
    }
}

TEST_F (SettingsTest, AnUnreachableDeviceReportsDisconnectedUnlessAnEarlierTextStands)
{
    device->unplug();

    // Each operation is turned into a pass/fail bool, so a write counts as passing for any result
    // other than writeFailed.
    const std::function<bool (CommandChannel&)> operations[] = {
        [] (CommandChannel& c) { return c.readSettings(); },
        [] (CommandChannel& c) { return c.writeSettings (true, true) != writeFailed; },
        [] (CommandChannel& c) { return c.erasePresets(); },
    };

    for (const auto& operation : operations)
    {
        // A fresh channel has no earlier error text, so only the disconnected text can appear.
        CommandChannel fresh (rig.usb);
        EXPECT_FALSE (operation (fresh));
        EXPECT_EQ (fresh.getSettingsError(), disconnectedText);
    }

    // After a real failure, losing the device keeps reporting that failure.
    device->plugIn();
    device->addFault (pageFault (0x40, 1, Kind::timeout));
    ASSERT_FALSE (channel.readSettings());
    device->unplug();

    EXPECT_FALSE (channel.readSettings());
    EXPECT_EQ (channel.getSettingsError(), readFailedText);
    // Even with a forced, always write, nothing reaches the device once the read has failed.
    EXPECT_EQ (channel.writeSettings (true, true), writeFailed);
    EXPECT_EQ (channel.getSettingsError(), readFailedText);
    EXPECT_TRUE (writtenPages().empty());

    // Channels built after this see the USB layer's initialisation fail, and that is reported as a
    // disconnection.
    rig.usb.initResult = -1;
    CommandChannel noLibusb (rig.usb);
    EXPECT_FALSE (noLibusb.readSettings());
    EXPECT_EQ (noLibusb.getSettingsError(), disconnectedText);
}

//==============================================================================
// Writing the configuration

TEST_F (SettingsTest, ChangingOneSettingFlipsExactlyItsBitsOnTheDevice)
{
    // The typical device holds byte 1 = 0x02, bytes 2 and 3 = 0x04.
    struct Case
    {
        const char* field;
        std::function<void (CommandChannel&)> change;
        std::function<int (const CommandChannel&)> get;
        int value;
        size_t byte;
        juce::uint8 flipped;
    };

    // Worked flips from the typical bytes: CL.3 turns 0x02 into 0x42, and Vo.3 = 9 turns 0x04 into
    // 0x94. The volume sits in the high nibble and the low nibble is kept.
    const Case cases[] = {
        { "CL.3", [] (auto& c) { c.setClickSound8th (true); },  [] (auto& c) { return (int) c.clickSound8th(); },  1, 1, 0x40 },
        { "CL.4", [] (auto& c) { c.setClickSound16th (true); }, [] (auto& c) { return (int) c.clickSound16th(); }, 1, 1, 0x80 },
        { "Vo.3", [] (auto& c) { c.setClickVolume8th (9); },    [] (auto& c) { return c.clickVolume8th(); },       9, 2, 0x90 },
        { "Vo.4", [] (auto& c) { c.setClickVolume16th (5); },   [] (auto& c) { return c.clickVolume16th(); },      5, 3, 0x50 },
    };

    for (const auto& c : cases)
    {
        UsbRig local;
        auto dev = local.attachNormal();
        CommandChannel ch (local.usb);
        // The EEPROM is taken before the read, so the expected image differs from it only by the
        // one flip.
        const auto before = dev->snapshot().eeprom;

        ASSERT_TRUE (ch.readSettings());
        c.change (ch);
        EXPECT_EQ (c.get (ch), 0) << "getters show the device until written";
        EXPECT_EQ (ch.writeSettings (false, false), writeDone) << c.field;

        auto expected = before;
        expected[0][c.byte] ^= c.flipped;
        EXPECT_EQ (dev->snapshot().eeprom, expected) << c.field;
        EXPECT_EQ (ch.getLoadedConfig(), ch.getWorkingConfig());
        // After a successful write the loaded copy takes the working values, and the getter now
        // reports the new value.
        EXPECT_EQ (c.get (ch), c.value);
    }
}

TEST_F (SettingsTest, NothingToSaveWritesNoPageButTakesOverTheFreshTail)
{
    ASSERT_TRUE (channel.readSettings());
    const auto loaded = channel.getLoadedConfig();
    setDeviceByte (1, 15, 0x99); // the tail changed on the device...
    setDeviceByte (0, 4, 50);    // ...and so did the configuration: unchanged edits still win

    // With no edits and "always" false, the device is still read, and the fresh tail is taken
    // over. The device's changed configuration byte is not copied into the loaded copy.
    EXPECT_EQ (channel.writeSettings (false, false), writeNothingToSave);
    EXPECT_EQ (writtenPages(), noPages);
    EXPECT_EQ (channel.getPresetTail()[5], 0x99);
    EXPECT_EQ (channel.getLoadedConfig(), loaded);
}

TEST_F (SettingsTest, AlwaysWritesAnUnchangedConfiguration)
{
    ASSERT_TRUE (channel.readSettings());
    const auto before = eeprom();

    // The second argument forces a write of both configuration pages even though nothing changed.
    // Bytes identical to the device leave the EEPROM unchanged.
    EXPECT_EQ (channel.writeSettings (false, true), writeDone);
    EXPECT_EQ (writtenPages(), configPages);
    EXPECT_EQ (eeprom(), before);
}

TEST_F (SettingsTest, AConfigurationChangedOnTheDeviceIsOverwrittenOnlyWhenAsked)
{
    ASSERT_TRUE (channel.readSettings());
    channel.setClickVolume8th (3);
    setDeviceByte (0, 4, 99);
    setDeviceByte (1, 10, 0x77);

    // The device's byte 4 no longer matches the loaded copy, so without overwrite nothing is
    // written. The tail is still refreshed from the device.
    EXPECT_EQ (channel.writeSettings (false, false), writeChangedOnDevice);
    EXPECT_EQ (writtenPages(), noPages);
    EXPECT_EQ (channel.getPresetTail()[0], 0x77);

    EXPECT_EQ (channel.writeSettings (true, false), writeDone);
    const auto pages = eeprom();
    EXPECT_EQ (pages[0][4], 35);   // the tool's copy wins
    // Worked: volume 3 in the high nibble over the typical low nibble 4 gives 0x34.
    EXPECT_EQ (pages[0][2], 0x34);
    EXPECT_EQ (pages[1][10], 0x77); // the tail is carried over, not the loaded one
}

TEST_F (SettingsTest, OnlyLayoutVersionThreeIsWrittenButPresetsEraseOnAnyLayout)
{
    // Layouts on either side of 3 must both be refused, so the check is for equality and not a
    // threshold.
    for (int layout : { 2, 4 })
    {
        UsbRig local;
        auto dev = local.attachNormal();
        dev->update ([=] (Sim::DeviceState& s) { s.eeprom = Sim::typicalEeprom (layout); });
        CommandChannel ch (local.usb);
        const auto before = dev->snapshot().eeprom;

        ASSERT_TRUE (ch.readSettings()) << "reading does not look at the layout";
        ch.setClickSound16th (true);

        for (auto [overwrite, always] : { std::pair { false, false }, std::pair { true, true } })
        {
            // Neither overwrite nor always gets past the layout check.
            EXPECT_EQ (ch.writeSettings (overwrite, always), writeFailed);
            EXPECT_EQ (ch.getSettingsError(), layoutText);
        }

        ch.applyFactoryConfiguration (16);
        EXPECT_EQ (ch.writeSettings (true, true), writeFailed);
        EXPECT_EQ (dev->snapshot().eeprom, before);
        // Factory values do not replace the layout version byte. It stays the device's own.
        EXPECT_EQ (ch.getWorkingConfig().layoutVersion(), layout);

        const auto loaded = ch.getLoadedConfig();
        const auto working = ch.getWorkingConfig();
        // Erasing is checked on the same refused layouts to show it does not depend on the layout
        // version.
        ASSERT_TRUE (ch.erasePresets());

        auto expected = before;
        // Erase sets the tail (page 1 from offset 10) and all of pages 2 to 10 to 0xFF, and keeps
        // configuration bytes 0 to 25 intact.
        std::fill (expected[1].begin() + 10, expected[1].end(), 0xFF);
        for (size_t p = 2; p <= 10; ++p)
            expected[p].fill (0xFF);

        EXPECT_EQ (dev->snapshot().eeprom, expected) << layout;
        EXPECT_EQ (ch.getPresetTail(), (PresetTail { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }));
        // Erasing touches neither configuration copy.
        EXPECT_EQ (ch.getLoadedConfig(), loaded);
        EXPECT_EQ (ch.getWorkingConfig(), working);
    }
}

TEST_F (SettingsTest, TheLayoutVersionWrittenIsAlwaysTheDevicesOwn)
{
    // Loaded under layout 2; the device then moves to layout 3 (say, by an update).
    setDeviceByte (1, 9, 2);
    ASSERT_TRUE (channel.readSettings());
    // The layout byte moves after the read, so the value written must come from a fresh read at
    // write time, not from the loaded copy.
    setDeviceByte (1, 9, 3);
    channel.setClickSound8th (true);

    EXPECT_EQ (channel.writeSettings (true, false), writeDone);
    EXPECT_EQ (eeprom()[1][9], 3);
}

TEST_F (SettingsTest, PageZeroWrittenAndPageOneRefusedLeavesTheDeviceMixedAndTheLoadedCopyOld)
{
    ASSERT_TRUE (channel.readSettings());
    const auto loaded = channel.getLoadedConfig();
    // The argument is the model type, 16 here, which decides which model-specific bytes the
    // factory values set.
    channel.applyFactoryConfiguration (16); // bytes 21 and 22 (page 1) become 1
    channel.setClickVolume16th (7);         // byte 3 (page 0)
    // The CRC fault acts on the request for page 1 only, so page 0's write goes through first.
    device->addFault (pageFault (0x50, 1, Kind::crcMismatch));

    EXPECT_EQ (channel.writeSettings (false, false), writeFailed);
    EXPECT_EQ (channel.getSettingsError(), "Failed to send configuration - device returned a CRC error");
    EXPECT_EQ (writtenPages(), configPages);

    const auto pages = eeprom();
    // Worked: volume 7 over the typical low nibble 4 gives 0x74, so page 0 holds the new value.
    // Page 1 keeps its old zeros instead of the factory 1s.
    EXPECT_EQ (pages[0][3], 0x74);
    EXPECT_EQ (pages[1][5], 0);
    EXPECT_EQ (pages[1][6], 0);
    EXPECT_EQ (channel.getLoadedConfig(), loaded);

    // The next save still compares with the old copy and sees the device changed.
    device->clearFaults();
    // Page 0 now differs from the still-old loaded copy, so the write refuses as changed on
    // device.
    EXPECT_EQ (channel.writeSettings (false, false), writeChangedOnDevice);
}

TEST_F (SettingsTest, PageWriteStatusesForTheConfiguration)
{
    struct Case
    {
        juce::uint32 word;
        WriteResult result;
        const char* text;
        std::vector<int> pages;
    };

    // 0x31 is the only success status. Any other status stops the write after page 0, and each
    // status has its own text, with unknown ones such as 0x00 sharing the communication text.
    const Case cases[] = {
        { 0x31, writeDone, "", configPages },
        { 0x32, writeFailed, "Failed to send configuration - device returned a CRC error", { 0 } },
        { 0x33, writeFailed, "Failed to send configuration - device failed to save the settings to memory", { 0 } },
        { 0x34, writeFailed, "Failed to send configuration - device returned an error", { 0 } },
        { 0x35, writeFailed, "Failed to send configuration - error communicating with the device", { 0 } },
        { 0x00, writeFailed, "Failed to send configuration - error communicating with the device", { 0 } },
    };

    for (const auto& c : cases)
    {
        UsbRig local;
        auto dev = local.attachNormal();
        dev->addFault (replyWord (0x50, c.word));
        CommandChannel ch (local.usb);

        ASSERT_TRUE (ch.readSettings());
        ch.setClickSound8th (true);
        EXPECT_EQ (ch.writeSettings (false, false), c.result) << std::hex << c.word;
        EXPECT_EQ (ch.getSettingsError(), c.text);
        // The getter reads the loaded copy, so it shows the new value only when the write
        // succeeded.
        EXPECT_EQ (ch.clickSound8th(), c.result == writeDone);

        EXPECT_EQ (requestedPages (*dev, 0x50), c.pages);
    }
}

//==============================================================================
// Erasing the presets

TEST_F (SettingsTest, PresetEraseFailuresAndTheirTexts)
{
    struct Case
    {
        Sim::FaultRule fault;
        bool erased;
        const char* text;
        std::vector<int> pages;
    };

    // Erase first reads page 1, then writes pages 1 to 10 in order and stops at the first failure.
    // Page 1 failures have their own texts, where 0x32 and 0x34 share one. Later pages use the
    // "Failed to send presets" texts.
    const Case cases[] = {
        { replyWord (0x50, 0x31), true, "", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        { pageFault (0x40, 1, Kind::wrongReply, 0x32), false, "Failed to read EEPROM page 1", {} },
        { pageFault (0x50, 1, Kind::wrongReply, 0x35), false, "Failed to erase presets in EEPROM page 1", { 1 } },
        { pageFault (0x50, 1, Kind::wrongReply, 0x32), false, "Device rejected EEPROM page 1 write", { 1 } },
        { pageFault (0x50, 1, Kind::wrongReply, 0x34), false, "Device rejected EEPROM page 1 write", { 1 } },
        { pageFault (0x50, 5, Kind::wrongReply, 0x32), false, "Failed to send presets - device returned a CRC error", { 1, 2, 3, 4, 5 } },
        { pageFault (0x50, 5, Kind::wrongReply, 0x33), false, "Failed to send presets - device failed to save the settings to memory", { 1, 2, 3, 4, 5 } },
        { pageFault (0x50, 10, Kind::wrongReply, 0x34), false, "Failed to send presets - device returned an error", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        { pageFault (0x50, 2, Kind::timeout), false, "Failed to send presets - error communicating with the device", { 1, 2 } },
    };

    for (const auto& c : cases)
    {
        UsbRig local;
        auto dev = local.attachNormal();
        CommandChannel ch (local.usb);
        ASSERT_TRUE (ch.readSettings());
        const auto tail = ch.getPresetTail();
        dev->addFault (c.fault);

        EXPECT_EQ (ch.erasePresets(), c.erased) << c.text;
        EXPECT_EQ (ch.getSettingsError(), c.text);
        // The tail becomes all 0xFF only on full success. It is kept even when page 1 was already
        // rewritten before a later page failed.
        EXPECT_EQ (ch.getPresetTail()[0], c.erased ? 0xFF : tail[0]);

        EXPECT_EQ (requestedPages (*dev, 0x50), c.pages) << c.text;
    }
}

//==============================================================================
// Factory values and the panel's boxes

TEST_F (SettingsTest, FactoryValuesGoOnlyIntoTheWorkingCopyUntilWritten)
{
    ASSERT_TRUE (channel.readSettings());
    const auto loaded = channel.getLoadedConfig();
    const auto transfers = device->snapshot().transferCount;

    channel.applyFactoryConfiguration (16);
    // Applying factory values causes no USB transfer at all.
    EXPECT_EQ (device->snapshot().transferCount, transfers);
    EXPECT_EQ (channel.getLoadedConfig(), loaded);

    // The factory reset's write: forced and always.
    setDeviceByte (0, 0, 9);
    EXPECT_EQ (channel.writeSettings (true, true), writeDone);
    const auto pages = eeprom();
    EXPECT_EQ (pages[0][0], 1);
    EXPECT_EQ (pages[0][13], 7);  // not a factory value: kept
    EXPECT_EQ (pages[1][5], 1);   // bytes 21 and 22 for the Pendel II
    EXPECT_EQ (pages[1][6], 1);
    EXPECT_EQ (pages[1][9], 3);   // layout version as the device holds it
}

TEST_F (SettingsTest, ABoxWithoutSelectionKeepsTheDeviceValue)
{
    // Vo.3 = 12 has no item, so its box shows no selection (id 0).
    setDeviceByte (0, 2, 0xC4);

    struct Case
    {
        int cl3, cl4, vo3, vo4;
        WriteResult result;
        juce::uint8 byte1, byte2, byte3;
    };

    // In these cases a box id n selects value n - 1: CL id 2 sets the bit, Vo.4 id 4 gives 0x34,
    // and Vo.3 id 10 gives 0x94. Id 0 and ids past the items leave the device's value.
    const Case cases[] = {
        { 1, 1, 0, 1, writeNothingToSave, 0x02, 0xC4, 0x04 },
        { 2, 1, 0, 4, writeDone, 0x42, 0xC4, 0x34 },
        { 1, 2, 11, 0, writeDone, 0x82, 0xC4, 0x04 }, // ids past the items change nothing either
        { 1, 1, 10, 1, writeDone, 0x02, 0x94, 0x04 }, // choosing an item does write it
    };

    for (const auto& c : cases)
    {
        // The shared channel is re-read on each pass so it starts from the restored device bytes.
        ASSERT_TRUE (channel.readSettings());
        applyBoxSelections (channel, c.cl3, c.cl4, c.vo3, c.vo4);
        EXPECT_EQ (channel.writeSettings (false, false), c.result);

        const auto pages = eeprom();
        EXPECT_EQ (pages[0][1], c.byte1);
        EXPECT_EQ (pages[0][2], c.byte2);
        EXPECT_EQ (pages[0][3], c.byte3);

        // The bytes are restored after each case so that later cases start from the same device
        // state.
        setDeviceByte (0, 1, 0x02);
        setDeviceByte (0, 2, 0xC4);
        setDeviceByte (0, 3, 0x04);
    }
}
