// The package half of FirmwareCatalogue: download, validation and the accessors the
// bootloader steps read the pages through.
#include "firmware/FirmwareCatalogue.h"

#include "base/Crc32Words.h"
#include "base/ModelTable.h"
#include "firmware/ServiceRequest.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cstring>

namespace Korvane
{
using namespace PackageLayout;

namespace
{
    // Record k starts after the 32-byte header and k records of 1032 bytes: record 2 starts at 32
    // + 2064 = 2096. With k = N this is where the trailing package CRC begins.
    juce::int64 recordOffset (juce::int64 record) { return headerSize + pageRecordSize * record; }

    /** Appends up to `count` bytes of the stream (fewer when it ends first). */
    void appendFromStream (juce::InputStream& stream, juce::int64 count, juce::MemoryBlock& target)
    {
        // The second argument true makes the stream append to target instead of overwriting it, so
        // successive calls build up the package.
        juce::MemoryOutputStream out (target, true);
        out.writeFromInputStream (stream, count);
    }
} // namespace

juce::String FirmwareCatalogue::packageAddress (const FirmwareEntry& entry) const
{
    // Beta wins over alpha when both flags are set, and a release version gets no folder.
    const juce::String channelFolder = entry.version.isBeta ? "beta/" : (entry.version.isAlpha ? "alpha/" : "");

    // Real version texts need no escaping; the text of an unlisted version has a blank,
    // and must still make a valid address whose download then fails its check.
    return serviceAddress (serviceBase, channelFolder + "firmware-" + modelKey (packageModel) + "-"
                                            + juce::URL::addEscapeChars (entry.version.text, false) + ".fw");
}

PackageStatus FirmwareCatalogue::downloadPackage (const juce::String& versionText,
                                                  std::function<void (double)> progress)
{
    // The held package is dropped first, so a failure at any point below leaves no package held.
    packageBytes.reset();

    // An unknown version still goes through the motions with a reset entry, whose
    // empty digest no download can match.
    const auto* listed = findEntry (versionText);
    const auto entry = listed != nullptr ? *listed : FirmwareEntry {};

    auto stream = openServiceStream (juce::URL (packageAddress (entry)), packageExchangeLimitMs);

    if (stream == nullptr)
        return PackageStatus::DownloadFailed;

    // Never read more than one byte past the largest possible package: a longer
    // body fails the digest check all the same, and must not fill the memory.
    auto budget = largestPackage + 1;
    // The budget counts the bytes already held, so all calls together never exceed largestPackage
    // + 1 bytes.
    auto readUpTo = [&] (juce::int64 count)
    {
        count = std::min (count, budget - (juce::int64) packageBytes.getSize());

        if (count > 0)
            appendFromStream (*stream, count, packageBytes);
    };

    const auto total = stream->getTotalLength();

    // An unknown (negative) length or one below 100 bytes takes the plain path with no progress
    // calls.
    if (progress != nullptr && total / 100 > 0)
    {
        const auto chunk = total / 100;

        for (int j = 0; j < 99; ++j)
        {
            readUpTo (chunk);
            progress ((j + 1) / 100.0);
        }

        // The last read takes whatever remains. For a 10,037-byte body the chunk is 100, 99 reads
        // give 9,900 bytes, and this read takes the other 137.
        readUpTo (budget);
        progress (1.0);
    }
    else
    {
        readUpTo (budget);
    }

    // An empty body or a stream that stopped early counts as a network failure and is reported
    // before any content is checked.
    if (packageBytes.isEmpty() || stream->wasCutShort())
        return reject (PackageStatus::DownloadFailed);

    return validatePackage (entry);
}

PackageStatus FirmwareCatalogue::loadPackage (const juce::MemoryBlock& bytes, const FirmwareEntry& expected)
{
    // The caller's bytes replace any held package; validatePackage then keeps them or clears them.
    packageBytes = bytes;
    return validatePackage (expected);
}

PackageStatus FirmwareCatalogue::reject (PackageStatus status)
{
    packageBytes.reset();
    return status;
}

PackageStatus FirmwareCatalogue::validatePackage (const FirmwareEntry& expected)
{
    const auto size = (juce::int64) packageBytes.getSize();
    const auto* bytes = static_cast<const juce::uint8*> (packageBytes.getData());

    // The header must be present before its fields are read.
    if (size < headerSize)
        return reject (PackageStatus::Invalid);

    // The SHA-256 covers the whole file and is compared as lower-case hex text with the listed
    // digest.
    if (juce::SHA256 (packageBytes).toHexString() != expected.digest)
        return reject (PackageStatus::Invalid);

    if (std::memcmp (bytes, "KrV FW", 6) != 0)
        return reject (PackageStatus::Invalid);

    // Any format word other than 0x0100 is reported as NewerFormat.
    if (readLE16 (bytes + 6) != PackageLayout::formatVersion)
        return reject (PackageStatus::NewerFormat);

    // Bytes 8-11 hold N, 12-13 the model type and 14-15 the version number. The file must be
    // exactly header, N records and CRC: N = 3 needs 32 + 3 × 1032 + 4 = 3132 bytes.
    pageCount = readLE32 (bytes + 8);

    // 64-bit arithmetic: N comes from the file and may be anything.
    if (recordOffset (pageCount) + crcSize != size
        || readLE16 (bytes + 14) != expected.version.number
        || normaliseModelType (readLE16 (bytes + 12)) != packageModel)
        return reject (PackageStatus::Invalid);

    // crcWords gathers the eight header words followed by each record's stored CRC; these words
    // are the input of the package CRC.
    pageList.clear();
    std::vector<juce::uint32> crcWords;

    for (int i = 0; i < headerSize; i += 4)
        crcWords.push_back (readLE32 (bytes + i));

    for (juce::uint32 k = 0; k < pageCount; ++k)
    {
        const auto* record = bytes + recordOffset (k);
        // Bit 31 is masked off before the range check. Only pages 4..127 are accepted, each at
        // most once.
        const auto page = (int) (readLE32 (record) & 0x7FFFFFFFu);
        const auto storedCrc = readLE32 (record + 4);

        // The stored CRC must match the CRC of the record's 1024 data bytes, which follow its
        // 8-byte head.
        if (page < firstPage || page > lastPage
            || std::find (pageList.begin(), pageList.end(), page) != pageList.end()
            || crc32WordsOfBytes (record + 8, PackageLayout::pageDataWords * 4) != storedCrc)
            return reject (PackageStatus::Invalid);

        pageList.push_back (page);
        crcWords.push_back (storedCrc);
    }

    // The package CRC is computed over the header words and the stored page CRCs, not over the
    // page data, and must equal the file's last four bytes.
    if (crc32Words (crcWords.data(), crcWords.size()) != readLE32 (bytes + size - crcSize))
        return reject (PackageStatus::Invalid);

    return PackageStatus::Ok;
}

std::vector<int> FirmwareCatalogue::emptyPages() const
{
    // Firmware up to 4.0 uses application pages below 32; later firmware below 48.
    const auto bound = compareVersions (packageVersion(), parseVersion ("4.0")) <= 0 ? 32 : 48;
    std::vector<int> pages;

    for (int page = firstPage; page < bound; ++page)
        if (std::find (pageList.begin(), pageList.end(), page) == pageList.end())
            pages.push_back (page);

    return pages;
}

juce::uint16 FirmwareCatalogue::packageVersion() const
{
    // Reads header bytes 14-15, the number that validation matched against the entry.
    return hasPackage() ? readLE16 (static_cast<const juce::uint8*> (packageBytes.getData()) + 14)
                        : invalidFirmwareNumber;
}

juce::uint32 FirmwareCatalogue::wordAt (juce::int64 offset) const
{
    return readLE32 (static_cast<const juce::uint8*> (packageBytes.getData()) + offset);
}

std::array<juce::uint32, 4> FirmwareCatalogue::initVector() const
{
    std::array<juce::uint32, 4> words {};

    if (hasPackage())
        for (int i = 0; i < 4; ++i)
            words[(size_t) i] = wordAt (16 + 4 * i);

    return words;
}

bool FirmwareCatalogue::hasRecord (int record) const
{
    // Both N and the byte size are checked, so reading record k never passes the end of the block.
    return hasPackage() && record >= 0 && (juce::uint32) record < pageCount
        && recordOffset (record + 1) <= (juce::int64) packageBytes.getSize();
}

juce::uint32 FirmwareCatalogue::pageWord (int record) const
{
    return hasRecord (record) ? wordAt (recordOffset (record)) : 0;
}

juce::uint32 FirmwareCatalogue::pageCrc (int record) const
{
    return hasRecord (record) ? wordAt (recordOffset (record) + 4) : 0;
}

std::array<juce::uint32, PackageLayout::pageDataWords> FirmwareCatalogue::pageDataWords (int record) const
{
    std::array<juce::uint32, PackageLayout::pageDataWords> words {};

    if (hasRecord (record))
        for (int i = 0; i < PackageLayout::pageDataWords; ++i)
            words[(size_t) i] = wordAt (recordOffset (record) + 8 + 4 * i);

    return words;
}

juce::String downloadFailureMessage (PackageStatus status, const juce::String& versionText)
{
    switch (status)
    {
        case PackageStatus::DownloadFailed:
            return "Failed to download firmware '" + versionText + "', please check your internet connection";
        case PackageStatus::Invalid:
            return "The downloaded firmware '" + versionText + "' seems to be invalid, please try again and contact support";
        case PackageStatus::NewerFormat:
            return "The downloaded firmware '" + versionText
                 + "' is using a newer file format - please make sure you are using the latest version of this software";
        // Ok and any status not listed give an empty message.
        case PackageStatus::Ok:
        default:
            return {};
    }
}
} // namespace Korvane
