/*
 * Tests downloading, checking and reading firmware packages. rig.list publishes a package file
 * under a version text. downloadPackage fetches it by that text and checks it against the listed
 * digest. Only on Ok does it expose the bytes, page list, version and init vector; on any other
 * status those read as empty, zero or invalid. loadPackage runs the same checks on bytes the test
 * already holds. Sim::PackageBuilder produces a typical package or a copy that breaks one rule,
 * and downloadFailureMessage turns a status into the text the user sees.
 */
#include "ServiceRig.h"

#include "base/Crc32Words.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;
using Endpoint = Sim::ServiceEndpoint;
using Kind = Sim::ServiceFault::Kind;
using Spoil = Sim::PackageBuilder::Spoil;

namespace
{
struct PackageTest : ::testing::Test
{
    ServiceRig rig;
};

// The entry's digest is computed from the file itself, so the digest check passes and any other
// rule decides the status.
FirmwareEntry entryFor (const char* versionText, const juce::MemoryBlock& file)
{
    FirmwareEntry entry;
    entry.version.setFromText (versionText);
    entry.digest = Sim::PackageBuilder::digestOf (file);
    return entry;
}
} // namespace

// The typical package fills pages 4, 5 and 6 and has version word 0x0285 (5.5). The request is for
// a file named after the model and the version at the top level of the service.
TEST_F (PackageTest, AListedPackageIsDownloadedCheckedAndReadable)
{
    const auto builder = typicalPackage();
    const auto file = builder.build();
    rig.list ("5.5", file);

    ASSERT_EQ (rig.catalogue.downloadPackage ("5.5"), PackageStatus::Ok);
    EXPECT_EQ (rig.lastRequest(), "/firmware-pendel2-5.5.fw");
    EXPECT_EQ (rig.catalogue.getPackageBytes(), file);
    EXPECT_EQ (rig.catalogue.getPageCount(), 3u);
    EXPECT_EQ (rig.catalogue.getPageList(), (std::vector<int> { 4, 5, 6 }));
    EXPECT_EQ (rig.catalogue.packageVersion(), 0x0285);
    EXPECT_EQ (rig.catalogue.initVector(), builder.initVector);

    // The page word goes to the device as it is, flag included.
    EXPECT_EQ (rig.catalogue.pageWord (1), 5u | 0x80000000u);
    EXPECT_EQ (rig.catalogue.pageDataWords (2), builder.pages[2].data);
    // A page CRC is crc32Words over the page's 256 data words.
    EXPECT_EQ (rig.catalogue.pageCrc (0), crc32Words (builder.pages[0].data.data(), 256));
    // Indexes past the last page (3) or below zero read as 0 rather than failing.
    EXPECT_EQ (rig.catalogue.pageWord (3), 0u);
    EXPECT_EQ (rig.catalogue.pageWord (-1), 0u);

    // For this version the application pages run from 4 to 47. With 4, 5 and 6 filled, pages 7 to
    // 47 are the 41 empty ones.
    std::vector<int> expectedEmpty;
    for (int page = 7; page < 48; ++page)
        expectedEmpty.push_back (page);
    EXPECT_EQ (rig.catalogue.emptyPages(), expectedEmpty);
}

// Beta and alpha packages are fetched from folders named after their channel. The file name uses
// the name of whichever package model is currently set.
TEST_F (PackageTest, BetaAndAlphaPackagesComeFromTheirFolders)
{
    // Each version word carries the channel bit that matches its text: 0x4000 for beta and 0x8000
    // for alpha.
    const std::pair<const char*, juce::uint16> versions[] = { { "5.6-beta", 0x4286 }, { "5.7-alpha", 0x8287 } };

    for (auto [text, number] : versions)
    {
        auto builder = typicalPackage();
        builder.version = number;
        rig.list (text, builder.build());
    }

    EXPECT_EQ (rig.catalogue.downloadPackage ("5.6-beta"), PackageStatus::Ok);
    EXPECT_EQ (rig.lastRequest(), "/beta/firmware-pendel2-5.6-beta.fw");
    EXPECT_EQ (rig.catalogue.downloadPackage ("5.7-alpha"), PackageStatus::Ok);
    EXPECT_EQ (rig.lastRequest(), "/alpha/firmware-pendel2-5.7-alpha.fw");

    // packageAddress builds the path from the model set here, not from the model of the earlier
    // download. The unknown model 3 is spelled "invalid".
    rig.catalogue.setPackageModel (1);
    // Entry 0 is 5.7-alpha because the list is sorted newest first, and 5.7 is newer than 5.6
    // whatever the channel.
    EXPECT_EQ (rig.catalogue.packageAddress (rig.catalogue.getEntries()[0]), rig.base() + "alpha/firmware-cadenzor-5.7-alpha.fw");
    rig.catalogue.setPackageModel (3);
    EXPECT_EQ (rig.catalogue.packageAddress (rig.catalogue.getEntries()[1]), rig.base() + "beta/firmware-invalid-5.6-beta.fw");
}

// Every broken rule ends in Invalid except the format version, which ends in NewerFormat. After
// any rejection the catalogue holds no package.
TEST_F (PackageTest, EachSpoiltPackageIsRejectedAndForgotten)
{
    const std::pair<Spoil, PackageStatus> cases[] = {
        { Spoil::magic, PackageStatus::Invalid },
        { Spoil::formatVersion, PackageStatus::NewerFormat },
        { Spoil::size, PackageStatus::Invalid },
        { Spoil::model, PackageStatus::Invalid },
        { Spoil::version, PackageStatus::Invalid },
        { Spoil::page3, PackageStatus::Invalid },
        { Spoil::page128, PackageStatus::Invalid },
        { Spoil::pageTwice, PackageStatus::Invalid },
        { Spoil::pageCrc, PackageStatus::Invalid },
        { Spoil::packageCrc, PackageStatus::Invalid },
    };

    for (auto [how, status] : cases)
    {
        // Listed with its own digest, so that only the broken rule can reject it.
        ServiceRig fresh;
        fresh.list ("5.5", typicalPackage().spoilt (how));

        EXPECT_EQ (fresh.catalogue.downloadPackage ("5.5"), status) << int (how);
        EXPECT_FALSE (fresh.catalogue.hasPackage()) << int (how);
        // After a rejection the version reads as the invalid number 0xFFFF, every page word reads
        // as 0, and the init vector is all zeros.
        EXPECT_EQ (fresh.catalogue.packageVersion(), 0xFFFF);
        EXPECT_EQ (fresh.catalogue.pageWord (0), 0u);
        EXPECT_EQ (fresh.catalogue.initVector(), (std::array<juce::uint32, 4> {}));
    }
}

// The digest decides before the format version, and the magic decides before the format version
// too. So the same file can return different statuses depending on which rules it breaks.
TEST_F (PackageTest, TheChecksGoInTheirFixedOrder)
{
    FirmwareCatalogue catalogue { rig.service.baseUrl() };
    catalogue.setPackageModel (16);
    auto builder = typicalPackage();

    // A newer format with a wrong digest: the digest decides first.
    builder.formatVersion = 0x00FF;
    const auto newer = builder.build();
    auto listed = entryFor ("5.5", newer);
    EXPECT_EQ (catalogue.loadPackage (newer, listed), PackageStatus::NewerFormat);
    // The first hex digit is replaced with a different one ('0' becomes '1', anything else becomes
    // '0'), so the listed digest no longer matches the file.
    listed.digest = listed.digest.replaceSection (0, 1, listed.digest[0] == '0' ? "1" : "0");
    EXPECT_EQ (catalogue.loadPackage (newer, listed), PackageStatus::Invalid);

    // Wrong magic and newer format: the magic decides.
    builder.magic = "KRV FW";
    const auto both = builder.build();
    EXPECT_EQ (catalogue.loadPackage (both, entryFor ("5.5", both)), PackageStatus::Invalid);

    // The digest is compared as the catalogue stores it: lower-case.
    const auto good = typicalPackage().build();
    auto upper = entryFor ("5.5", good);
    // The digest comparison is exact against lower-case text, so a correct digest written in upper
    // case still fails.
    upper.digest = upper.digest.toUpperCase();
    EXPECT_EQ (catalogue.loadPackage (good, upper), PackageStatus::Invalid);
    EXPECT_EQ (catalogue.loadPackage (good, entryFor ("5.5", good)), PackageStatus::Ok);
}

// A 31-byte file is refused. A 36-byte file with no pages is valid.
TEST_F (PackageTest, ShortAndEmptyPackages)
{
    FirmwareCatalogue catalogue { rig.service.baseUrl() };
    catalogue.setPackageModel (16);

    const juce::MemoryBlock short31 (31, true);
    EXPECT_EQ (catalogue.loadPackage (short31, entryFor ("5.5", short31)), PackageStatus::Invalid);

    // No pages: 36 bytes, valid, and every application page below the bound is empty.
    const std::tuple<juce::uint16, const char*, int> versions[] = {
        { 0x4200, "4.0-beta", 32 }, { 0x0200, "4.0", 32 }, { 0x8201, "4.1-alpha", 48 }, { 0x0285, "5.5", 48 },
    };

    for (auto [number, text, bound] : versions)
    {
        Sim::PackageBuilder builder;
        builder.version = number;
        const auto file = builder.build();
        ASSERT_EQ (file.getSize(), 36u);
        ASSERT_EQ (catalogue.loadPackage (file, entryFor (text, file)), PackageStatus::Ok) << text;
        EXPECT_TRUE (catalogue.getPageList().empty());

        const auto empty = catalogue.emptyPages();
        ASSERT_EQ ((int) empty.size(), bound - 4) << text;
        EXPECT_EQ (empty.front(), 4);
        EXPECT_EQ (empty.back(), bound - 1) << text;
    }
}

// A missing length still gives Ok. An empty body counts as a download failure, while a wrong or
// HTML body counts as invalid.
TEST_F (PackageTest, WhatTheServerGetsWrongEndsInItsStatus)
{
    const auto file = typicalPackage().build();
    rig.list ("5.5", file);

    const std::pair<Kind, PackageStatus> cases[] = {
        { Kind::wrongPackage, PackageStatus::Invalid },
        { Kind::htmlErrorPage, PackageStatus::Invalid },
        { Kind::emptyBody, PackageStatus::DownloadFailed },
        { Kind::noLength, PackageStatus::Ok },
    };

    for (auto [kind, status] : cases)
    {
        rig.service.clearFaults();
        rig.addFault (Endpoint::package, kind);
        EXPECT_EQ (rig.catalogue.downloadPackage ("5.5"), status) << int (kind);
        EXPECT_EQ (rig.catalogue.hasPackage(), status == PackageStatus::Ok);
    }

    rig.service.clearFaults();
    // A version the list does not name is asked for under the reset entry's text and
    // can never pass the check.
    EXPECT_EQ (rig.catalogue.downloadPackage ("5.4"), PackageStatus::Invalid);
    // The reset entry's text "Invalid firmware" is URL-encoded, so its space becomes %20.
    EXPECT_EQ (rig.lastRequest(), "/firmware-pendel2-Invalid%20firmware.fw");
    EXPECT_FALSE (rig.catalogue.hasPackage());

    // A stopped service produces DownloadFailed rather than Invalid.
    rig.service.stop();
    EXPECT_EQ (rig.catalogue.downloadPackage ("5.5"), PackageStatus::DownloadFailed);
}

// A 400 KiB body is served in place of the package. It is cut short and rejected. When a callback
// is given, progress is still reported 100 times.
TEST_F (PackageTest, AnOversizedBodyIsCutShortAndRejected)
{
    const auto file = typicalPackage().build();
    rig.list ("5.5", file);
    rig.service.addFault ({ Endpoint::package, Kind::wrongPackage, 0, std::string (400 * 1024, 'A') });

    for (bool withProgress : { false, true })
    {
        int reports = 0;
        // The first pass passes nullptr, so no progress callback is used at all.
        const auto status = rig.catalogue.downloadPackage ("5.5", withProgress ? std::function<void (double)> ([&] (double) { ++reports; }) : nullptr);
        EXPECT_EQ (status, PackageStatus::Invalid);
        EXPECT_FALSE (rig.catalogue.hasPackage());
        EXPECT_EQ (reports, withProgress ? 100 : 0);
    }
}

TEST_F (PackageTest, ProgressComesInHundredthsOnlyWhenTheLengthIsKnown)
{
    rig.list ("5.5", typicalPackage().build());
    std::vector<double> values;
    const auto record = [&values] (double v) { values.push_back (v); };

    ASSERT_EQ (rig.catalogue.downloadPackage ("5.5", record), PackageStatus::Ok);
    ASSERT_EQ (values.size(), 100u);
    for (size_t j = 0; j < 99; ++j)
        EXPECT_DOUBLE_EQ (values[j], (double) (j + 1) / 100.0);
    EXPECT_EQ (values.back(), 1.0);

    values.clear();
    rig.addFault (Endpoint::package, Kind::noLength);
    ASSERT_EQ (rig.catalogue.downloadPackage ("5.5", record), PackageStatus::Ok);
    EXPECT_TRUE (values.empty());
}

// Every message quotes the version text. Ok maps to an empty message.
TEST (PackageMessages, EachFailureHasItsMessage)
{
    const std::pair<PackageStatus, juce::String> cases[] = {
        { PackageStatus::Ok, "" },
        { PackageStatus::DownloadFailed, "Failed to download firmware '5.6-beta', please check your internet connection" },
        { PackageStatus::Invalid, "The downloaded firmware '5.6-beta' seems to be invalid, please try again and contact support" },
        { PackageStatus::NewerFormat, "The downloaded firmware '5.6-beta' is using a newer file format - please make sure you are using the latest version of this software" },
    };

    for (const auto& [status, message] : cases)
        EXPECT_EQ (downloadFailureMessage (status, "5.6-beta"), message);
}

// The sample published for models 1 and 16 fills pages 4 to 11 and carries 0x4286, the beta
// channel bit with 5.6.
TEST_F (PackageTest, TheSimulatorsSampleFirmwareIsListedAndValid)
{
    for (int model : { 1, 16 })
    {
        rig.service.publishSample (model, "5.6-beta");
        ASSERT_EQ (rig.catalogue.fetchCatalogue (model), "");
        ASSERT_EQ (rig.catalogue.downloadPackage ("5.6-beta"), PackageStatus::Ok) << model;
        EXPECT_EQ (rig.catalogue.getPageList(), (std::vector<int> { 4, 5, 6, 7, 8, 9, 10, 11 }));
        EXPECT_EQ (rig.catalogue.packageVersion(), 0x4286);
    }
}
