/*
 * Tests how the firmware catalogue is fetched, parsed and sorted, and how reply bytes are decoded
 * into text. Each fixture test gets a fresh ServiceRig. Its loopback service serves a catalogue
 * body per device id, and its catalogue object fetches that body. A test sets a body or a fault,
 * calls fetchCatalogue, and then checks the returned message (empty on success), the last request
 * path and the stored entries. The grammar and order tests build their own catalogue and call
 * parseCatalogue or addEntrySorted directly. The last test feeds decodeReplyText byte blocks of
 * exactly the reply's size.
 */
#include "ServiceRig.h"

#include "firmware/ServiceRequest.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;
using Endpoint = Sim::ServiceEndpoint;
using Kind = Sim::ServiceFault::Kind;

namespace
{
// Both digests are 64 hex digits, the only length the grammar test accepts. hexB mixes letters and
// digits, so lower-casing and digits are both exercised when it is upper-cased.
const std::string hexA = std::string (64, 'a');
const std::string hexB = std::string (32, 'b') + std::string (32, '9');

// Each test gets its own rig, so bodies, faults and published packages set in one test never reach
// another.
struct CatalogueTest : ::testing::Test
{
    ServiceRig rig;
};
} // namespace

// Every failure message carries the full address, including ?deviceid=16, and every failure leaves
// no entries. The last row differs: the list parses but is empty, so the message names the device
// model instead of the address.
TEST_F (CatalogueTest, EachFailureNamesTheFullRequestAddress)
{
    const auto address16 = rig.base() + "?deviceid=16";
    // One text covers every body that arrives but breaks the grammar or is not a list at all.
    const auto invalid16 = "The list downloaded from " + address16 + " was invalid - please try again and contact support";

    struct Case
    {
        const char* what;
        std::string body;   // the catalogue of device id 16, unless a fault is set
        // In rows where withFault is false, the Kind value is never used.
        Kind fault;
        bool withFault;
        juce::String message;
    };

    const Case cases[] = {
        { "empty body", "", Kind::emptyBody, true,
          "The list downloaded from " + address16 + " was empty - please check your internet connection" },
        { "server error page", "", Kind::htmlErrorPage, true, invalid16 },
        { "not a list", "", Kind::notACatalogue, true, invalid16 },
        { "lower-case prefix", "fwlist:5.5:" + hexA, Kind::slow, false, invalid16 },
        { "prefix not at the start", " FWLIST:5.5:" + hexA, Kind::slow, false, invalid16 },
        { "one bad token", "FWLIST:5.6:" + hexA + ";5.5:" + hexB.substr (1), Kind::slow, false, invalid16 },
        { "trailing separator", "FWLIST:5.5:" + hexA + ";", Kind::slow, false, invalid16 },
        { "no entries", "FWLIST:", Kind::slow, false,
          "There seems to be no firmware available for your device Pendel II - please contact support" },
    };

    for (const auto& c : cases)
    {
        // Faults are cleared on each pass so that a fault from an earlier row cannot change the
        // result of the next row.
        rig.service.clearFaults();
        rig.service.setCatalogueBody (16, c.body);

        if (c.withFault)
            rig.addFault (Endpoint::catalogue, c.fault);

        // The row name is streamed into each failure so that a broken row can be identified.
        EXPECT_EQ (rig.catalogue.fetchCatalogue (16), c.message) << c.what;
        EXPECT_EQ (rig.lastRequest(), "/?deviceid=16") << c.what;
        EXPECT_TRUE (rig.catalogue.getEntries().empty()) << c.what;
        // The model is recorded from the request even when the list is rejected.
        EXPECT_EQ (rig.catalogue.getPackageModel(), 16);
    }
}

// A body with malformed UTF-8 is refused as a whole. A body in UTF-16 with a byte order mark is
// decoded and then parsed like any other.
TEST_F (CatalogueTest, OnlyWellFormedTextIsRead)
{
    // An overlong "\n" (C0 8A) next to the separators: refused before it becomes text.
    rig.service.setCatalogueBody (16, "FWLIST:5.5:" + hexA + "\xC0\x8A;5.6:" + hexB);
    EXPECT_EQ (rig.catalogue.fetchCatalogue (16),
               "The list downloaded from " + rig.base() + "?deviceid=16 was invalid - please try again and contact support");

    // UTF-16 with a byte order mark is read as such.
    std::string utf16 = "\xFF\xFE";
    // The right-hand side is a std::string, so no terminator is visited. Each character becomes
    // itself followed by a zero byte, so "F" becomes the bytes F, 0. That is little-endian UTF-16,
    // matching the FF FE mark.
    for (char c : "FWLIST:5.5:" + hexA)
        utf16 += std::string { c, '\0' };

    rig.service.setCatalogueBody (16, utf16);
    EXPECT_EQ (rig.catalogue.fetchCatalogue (16), "");
    EXPECT_EQ (rig.catalogue.versionTexts(), juce::StringArray ("5.5"));
}

// Model 5 is not known, so the request asks for device 0, the recorded model becomes 0, and the
// message names the device "Invalid". Model 1 is known, is named Cadenzor, and is asked for under
// its own id.
TEST_F (CatalogueTest, AnUnknownModelAsksForDeviceZeroAndIsNamedInvalid)
{
    EXPECT_EQ (rig.catalogue.fetchCatalogue (5),
               "There seems to be no firmware available for your device Invalid - please contact support");
    EXPECT_EQ (rig.lastRequest(), "/?deviceid=0");
    EXPECT_EQ (rig.catalogue.getPackageModel(), 0);

    EXPECT_EQ (rig.catalogue.fetchCatalogue (1),
               "There seems to be no firmware available for your device Cadenzor - please contact support");
    EXPECT_EQ (rig.lastRequest(), "/?deviceid=1");
}

TEST_F (CatalogueTest, NoServerMeansNoConnection)
{
    const auto address = rig.base() + "?deviceid=16";
    // With the service stopped, no reply arrives at all. This gives the "Unable to download" text,
    // which differs from the empty and invalid texts.
    rig.service.stop();

    EXPECT_EQ (rig.catalogue.fetchCatalogue (16),
               "Unable to download list from " + address + " - please check your internet connection");
}

// The second body starts with a valid 5.6 entry, but the token "nonsense" rejects the whole list.
// The 5.5 entry from the first fetch must not survive that rejection.
TEST_F (CatalogueTest, AFailedFetchForgetsTheEntriesOfTheLastOne)
{
    rig.service.setCatalogueBody (16, "FWLIST:5.5:" + hexA);
    ASSERT_EQ (rig.catalogue.fetchCatalogue (16), "");
    ASSERT_EQ (rig.catalogue.versionTexts(), juce::StringArray ("5.5"));

    rig.service.setCatalogueBody (16, "FWLIST:5.6:" + hexA + ";nonsense");
    EXPECT_NE (rig.catalogue.fetchCatalogue (16), "");
    EXPECT_TRUE (rig.catalogue.versionTexts().isEmpty());
}

// Packages published for device 1 are not listed for device 16. Version 0x0286 reads as 5.6, so it
// is listed before 5.5, and each entry's digest matches its own file.
TEST_F (CatalogueTest, PublishedPackagesComeBackNewestFirstWithTheirDigests)
{
    const auto older = typicalPackage().build();
    auto newerBuilder = typicalPackage();
    newerBuilder.version = 0x0286;
    const auto newer = newerBuilder.build();

    rig.service.publish (16, "5.5", older);
    rig.service.publish (16, "5.6", newer);
    rig.service.publish (1, "4.0", older);

    ASSERT_EQ (rig.catalogue.fetchCatalogue (16), "");
    EXPECT_EQ (rig.catalogue.versionTexts(), juce::StringArray ("5.6", "5.5"));
    EXPECT_EQ (rig.catalogue.getEntries()[0].digest, Sim::PackageBuilder::digestOf (newer));
    EXPECT_EQ (rig.catalogue.getEntries()[1].digest, Sim::PackageBuilder::digestOf (older));
}

// An empty body is a valid list with no entries. Spaces, CR and LF around the version, the colon
// and the separator are tolerated. Leading, trailing or doubled separators are not, nor are
// non-canonical versions such as 5.05 or 5.5-rc, nor digests that are not exactly 64 hex digits.
TEST (CatalogueGrammar, OneBadTokenRejectsTheWholeList)
{
    const juce::String a (hexA), b (hexB);

    const std::pair<juce::String, bool> bodies[] = {
        { "", true },
        { "5.5:" + a, true },
        { "5.5:" + a.toUpperCase(), true },
        { "  5.5 \r\n: " + a + "\n;\n5.6-BETA:" + b + " ", true },
        { "5.5:" + a.dropLastCharacters (1), false },
        { "5.5:" + a + "a", false },
        { "5.5:" + a.replaceSection (10, 1, "g"), false },
        { "5.5:" + a + ";", false },
        { ";5.5:" + a, false },
        { "5.5:" + a + ";;5.6:" + b, false },
        { "5.05:" + a, false },
        { "5.5-rc:" + a, false },
        { "Invalid firmware:" + a, false },
        { a, false },
        { "5.5" + a, false },
        { "5.5:" + a + ":" + b, false },
    };

    for (const auto& [body, valid] : bodies)
    {
        // A new catalogue is made for each body, so entries from a previous row cannot affect this
        // one. It is never fetched, so its address is never contacted.
        FirmwareCatalogue catalogue { juce::URL ("http://127.0.0.1:1/") };
        EXPECT_EQ (catalogue.parseCatalogue (body), valid) << body;
    }
}

TEST (CatalogueGrammar, DigestsAreStoredLowerCaseAndVersionsCanonical)
{
    FirmwareCatalogue catalogue { juce::URL ("http://127.0.0.1:1/") };
    // The surrounding spaces are trimmed. "-BETA" is accepted and stored in lower case, and so is
    // the upper-cased digest.
    ASSERT_TRUE (catalogue.parseCatalogue (" 5.6-BETA :" + juce::String (hexB).toUpperCase() + " "));

    ASSERT_EQ (catalogue.getEntries().size(), 1u);
    EXPECT_EQ (catalogue.getEntries()[0].digest, juce::String (hexB));
    EXPECT_EQ (catalogue.getEntries()[0].version.text, "5.6-beta");
    EXPECT_TRUE (catalogue.getEntries()[0].version.isBeta);
}

// Newest first. For the same major and minor, release comes before beta and beta before alpha.
// Entries with equal versions keep the order in which they were added.
TEST (CatalogueOrder, NewestFirstWithTwinsAfterTheOneAlreadyListed)
{
    const auto entry = [] (const char* text, char digit)
    {
        FirmwareEntry e;
        e.version.setFromText (text);
        e.digest = juce::String::repeatedString (juce::String::charToString (digit), 64);
        return e;
    };

    const std::pair<std::vector<FirmwareEntry>, juce::StringArray> cases[] = {
        { { entry ("4.0", '1'), entry ("5.5", '2'), entry ("5.6", '3'), entry ("6.0", '4') },
          { "6.0", "5.6", "5.5", "4.0" } },
        { { entry ("5.5", '1'), entry ("5.5-beta", '2'), entry ("5.5-alpha", '3'), entry ("5.6-alpha", '4') },
          { "5.6-alpha", "5.5", "5.5-beta", "5.5-alpha" } },
        { { entry ("5.5-beta", '1'), entry ("5.5", '2') }, { "5.5", "5.5-beta" } },
        { { entry ("6.0", '1'), entry ("5.0", '2'), entry ("5.5", '3'), entry ("5.5", '4'), entry ("4.0", '5') },
          { "6.0", "5.5", "5.5", "5.0", "4.0" } },
    };

    for (const auto& [input, expected] : cases)
    {
        FirmwareCatalogue catalogue { juce::URL ("http://127.0.0.1:1/") };

        for (const auto& e : input)
            catalogue.addEntrySorted (e);

        EXPECT_EQ (catalogue.versionTexts(), expected) << expected.joinIntoString (" ");
    }

    // Twins: the one listed later goes after the one listed first.
    FirmwareCatalogue catalogue { juce::URL ("http://127.0.0.1:1/") };
    // The two 5.5 entries have digits 2 and 4. They end up at indexes 1 and 2 in the order they
    // were added, between 6.0 and 5.0.
    for (const auto& e : { entry ("6.0", '1'), entry ("5.5", '2'), entry ("5.0", '3'), entry ("5.5", '4') })
        catalogue.addEntrySorted (e);

    EXPECT_EQ (catalogue.getEntries()[1].digest[0], '2');
    EXPECT_EQ (catalogue.getEntries()[2].digest[0], '4');
}

// Well-formed UTF-8 and UTF-16 (with a byte order mark) are decoded. Overlong forms, truncated
// sequences and surrogates are refused, and the output is left empty.
TEST (ServiceReplyText, IsDecodedOnlyWhenWellFormedAndNeverPastItsBytes)
{
    struct Case
    {
        std::vector<juce::uint8> bytes;
        bool accepted;
        juce::String text;
    };

    const Case cases[] = {
        { { '5', '.', '3' }, true, "5.3" },
        { { 0xEF, 0xBB, 0xBF }, true, "" }, // a byte order mark and nothing else
        { { 0xEF, 0xBB, 0xBF, '5' }, true, "5" },
        { { 0xFF, 0xFE, '5', 0, '.', 0, '3', 0 }, true, "5.3" }, // UTF-16 little-endian
        { { 0xC3, 0xA9 }, true, juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")) },
        { { 0xC0, 0xAF }, false, "" },       // an overlong "/"
        { { 0xE2, 0x82 }, false, "" },       // a sequence cut short
        { { 0xED, 0xA0, 0x80 }, false, "" }, // a surrogate
    };

    for (const auto& c : cases)
    {
        // Exactly the reply's bytes, so a read past them is one past the allocation.
        const juce::MemoryBlock bytes (c.bytes.data(), c.bytes.size());
        juce::String text;
        EXPECT_EQ (decodeReplyText (bytes, text), c.accepted) << c.text;
        EXPECT_EQ (text, c.text);
    }
}
