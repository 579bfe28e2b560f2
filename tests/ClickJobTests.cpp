// The click upload and deletion jobs against the virtual device: which pages, which
// bytes, which messages, and where the device is left.
#include "AudioFixtures.h"
#include "UpdateRig.h"

#include "base/Crc32Words.h"
#include "clicks/ClickData.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;
using Kind = Sim::FaultRule::Kind;
using Stage = Sim::FaultRule::Stage;

namespace
{
struct ClickRig : UpdateRig
{
    // The audio files live in a folder that is deleted together with the rig.
    AudioFixtures files;
    ClickData clickData;

    ClickRig() { detect(); }

    void prepareTone()
    {
        // prepareClick gets a one-second, 1 kHz mono sine. The four flags are passed as true.
        ASSERT_TRUE (clickData.prepareClick (files.sine ("tone.wav").getFullPathName(), true, true, true, true));
    }

    /** The 256 words a slot page must hold, from the prepared image. */
    std::array<juce::uint32, 256> expectedPage (int i) const
    {
        std::array<juce::uint32, 256> words {};
        const auto& image = clickData.samples;
        for (size_t w = 0; w < words.size(); ++w)
            words[w] = readLE32 (image.data() + 1024 * i + 4 * (int) w);
        return words;
    }

    std::vector<juce::uint32> programmedPages (size_t from) const
    {
        std::vector<juce::uint32> pages;
        const auto requests = device->snapshot().requests;
        for (auto i = from; i < requests.size(); ++i)
            if (requests[i].size() == 12 && requests[i][0] == 0xA5 && requests[i][1] == 0x37)
                pages.push_back (readLE32 (requests[i].data() + 4));
        return pages;
    }
};
} // namespace

TEST (ClickJobs, AnUploadIntoU3WritesExactlyPages112To119AndRestarts)
{
    ClickRig rig;
    rig.prepareTone();
    const auto from = rig.requestCount();
    EXPECT_TRUE (rig.runClickUpload (3, rig.clickData.samples)) << rig.clickUploadDone.message;

    // The slots are runs of 8 pages from page 96, so slot 3 starts at 96 + 8 * 2 = 112. The
    // deletion test below confirms the whole range 96 to 127.
    EXPECT_EQ (rig.programmedPages (from), (std::vector<juce::uint32> { 112, 113, 114, 115, 116, 117, 118, 119 }));
    const auto state = rig.device->snapshot();
    ASSERT_EQ (state.flash.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (state.flash.at (112 + i).words, rig.expectedPage (i)) << "page " << 112 + i;
    EXPECT_EQ (state.flash.at (119).words[255] >> 16, 0u) << "sample 4095 is silent";
    EXPECT_FALSE (state.bootloaderMode);
    // After the upload the device is back in its firmware, and the version word is unchanged.
    EXPECT_EQ (state.versionWord, 0x0282) << "the firmware is not touched";
    // Shown by the runner as the job starts, and again by the job.
    EXPECT_EQ (rig.statuses, juce::StringArray ({ "Uploading custom click to device...", "Uploading custom click to device..." }));

    // Every page moves the bar on; the last ones would pass 1.0 and are held there.
    EXPECT_LE (*std::max_element (rig.progress.begin(), rig.progress.end()), 1.0);
    // These take the two progress values that come right after 0.1.
    const std::vector<double> firstPage (std::find (rig.progress.begin(), rig.progress.end(), 0.1) + 1,
                                         std::find (rig.progress.begin(), rig.progress.end(), 0.1) + 3);
    ASSERT_EQ (firstPage.size(), 2u);
    EXPECT_NEAR (firstPage[0], 0.155, 1e-9);
    EXPECT_NEAR (firstPage[1], 0.215, 1e-9);
}

TEST (ClickJobs, APageWhoseCrcFailsIsSentOnceMore)
{
    const std::pair<int, const char*> mismatches[] = {
        { 1, nullptr },
        { 2, "An error occured while sending the data to the device (invalid CRC), please try again (support info:  C=0x30 R=0xd7)" },
    };

    for (auto [count, message] : mismatches)
    {
        ClickRig rig;
        rig.prepareTone();
        // The first count CRC checks of the job report a mismatch.
        for (int n = 1; n <= count; ++n)
            rig.device->addFault (fault (Kind::crcMismatch, 0x30, Stage::request, n));

        EXPECT_EQ (rig.runClickUpload (1, rig.clickData.samples), count == 1);
        if (message != nullptr)
        {
            EXPECT_EQ (rig.clickUploadDone.message, message);
            // After a second mismatch on the same page, nothing has been programmed and the device
            // has been restarted into its firmware.
            EXPECT_TRUE (rig.device->snapshot().flash.empty());
            EXPECT_FALSE (rig.device->snapshot().bootloaderMode) << "sent back to its firmware";
        }
    }
}

TEST (ClickJobs, AFailedRestartIsReportedAfterAllPages)
{
    ClickRig rig;
    rig.prepareTone();
    // Without MIDI ports the device cannot be reached after the restart. All 8 pages are still
    // written, but the job reports failure.
    rig.device->update ([] (Sim::DeviceState& s) { s.midiPorts = false; });
    EXPECT_FALSE (rig.runClickUpload (4, rig.clickData.samples));
    EXPECT_EQ (rig.clickUploadDone.message, "Custom click upload was successful, but failed to reconnect to the device after restarting");
    EXPECT_EQ (rig.device->snapshot().flash.size(), 8u);
}

TEST (ClickJobs, DeletionErasesAllFourSlotsEvenAfterOneFails)
{
    {
        ClickRig rig;
        const auto from = rig.requestCount();
        EXPECT_TRUE (rig.runDeletion()) << rig.clickDeletionDone.message;

        std::vector<juce::uint32> all;
        // The deletion programs all four slots, pages 96 to 127.
        for (juce::uint32 p = 96; p < 128; ++p)
            all.push_back (p);
        EXPECT_EQ (rig.programmedPages (from), all);
        std::array<juce::uint32, 256> erased {};
        // Every programmed page must hold only 0xFFFFFFFF words.
        erased.fill (0xFFFFFFFFu);
        for (const auto& [page, content] : rig.device->snapshot().flash)
            EXPECT_EQ (content.words, erased) << page;
        const auto commands = rig.bootloaderCommandsSince (from);
        // Each of the 32 pages gets its own CRC check.
        EXPECT_EQ (std::count (commands.begin(), commands.end(), 0x30), 32);
        EXPECT_EQ (rig.statuses, juce::StringArray ({ "Deleting custom clicks from device...", "Deleting custom clicks from device...",
                                                      "All done - restarting device..." }));
    }

    // Slot U.2's first page cannot be programmed: U.3 and U.4 are still erased.
    ClickRig rig;
    // This timeout hits the 0x37 request for page 104, the first page of slot U.2 (96 + 8).
    rig.device->addFault ({ 0x37, 104, 0, Stage::request, Kind::timeout, 0 });
    const auto from = rig.requestCount();
    EXPECT_FALSE (rig.runDeletion());
    EXPECT_EQ (rig.clickDeletionDone.message, "Timed out while communicating with device, please check your USB connection"
                                           " (support info:  E=Operation timed out C=0x37)");
    const auto pages = rig.programmedPages (from);
    // 16 programmed pages at 112 or above show that U.3 and U.4 were still sent after U.2 failed.
    EXPECT_EQ (std::count_if (pages.begin(), pages.end(), [] (juce::uint32 p) { return p >= 112; }), 16);
}
