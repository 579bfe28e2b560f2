#pragma once

#include "base/FirmwareVersion.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <vector>

namespace Korvane
{
/** One line of the service's firmware list: a version and the SHA-256 of its package
    as 64 lower-case hex characters. */
struct FirmwareEntry
{
    FirmwareVersion version;
    juce::String digest;
};

/** The result of loading a package. */
enum class PackageStatus
{
    Ok,
    DownloadFailed,
    Invalid,
    NewerFormat
};

/** Layout of a package file: a 32-byte header, N page records of 1032 bytes and a
    4-byte package CRC. */
namespace PackageLayout
{
    constexpr int headerSize = 32;
    constexpr int pageRecordSize = 1032;
    constexpr int pageDataWords = 256;
    constexpr int crcSize = 4;
    constexpr int firstPage = 4;
    constexpr int lastPage = 127;
    constexpr juce::uint16 formatVersion = 0x0100;

    /** Pages 4..127 may each appear once, so no valid package is larger than this. */
    constexpr juce::int64 largestPackage = headerSize + (lastPage - firstPage + 1) * juce::int64 (pageRecordSize) + crcSize;
} // namespace PackageLayout

/** The firmware versions the service offers for one model, newest first, and the
    package of one of them held in memory once it has been downloaded and checked.

    Every address is built from the service base handed in by the owner. Not locked:
    the panel and the job runner never use it at the same time. */
class FirmwareCatalogue
{
public:
    explicit FirmwareCatalogue (juce::URL serviceBaseAddress);

    //==============================================================================
    /** Fetches the list for a model type (1, 16, anything else asks for 0). Returns an
        empty string on success, else the message for the user. Blocks for the exchange. */
    juce::String fetchCatalogue (int modelType);

    /** Reads the list that follows "FWLIST:". One bad token rejects the whole list:
        false leaves the entries unusable (the caller treats the list as invalid). */
    bool parseCatalogue (const juce::String& body);

    /** Inserts newest first; an entry equal to an existing one goes after it. */
    void addEntrySorted (const FirmwareEntry& entry);

    /** The entries' version texts, newest first (repeats included). */
    juce::StringArray versionTexts() const;

    const std::vector<FirmwareEntry>& getEntries() const { return entries; }
    int getPackageModel() const { return packageModel; }

    /** Sets the model the package must be for (1 or 16, anything else 0). Fetching
        the list sets it too. */
    void setPackageModel (int modelType);

    /** Address of the list for a model type, query included. */
    juce::String catalogueAddress (int modelType) const;

    //==============================================================================
    /** Downloads the package of the first entry with this exact version text and
        checks it. The progress callback, if any, gets values in 0..1 on the calling
        thread (99 steps and 1.0 when the server tells the length, none otherwise). */
    PackageStatus downloadPackage (const juce::String& versionText,
                                   std::function<void (double)> progress = {});

    /** Takes package bytes from elsewhere and checks them against an entry. */
    PackageStatus loadPackage (const juce::MemoryBlock& bytes, const FirmwareEntry& expected);

    /** Checks the package in memory against the entry it should be. Anything but Ok
        empties the package, so nothing of it can be sent to the device. */
    PackageStatus validatePackage (const FirmwareEntry& expected);

    /** Download address of an entry's package for the current model. */
    juce::String packageAddress (const FirmwareEntry& entry) const;

    //==============================================================================
    const juce::MemoryBlock& getPackageBytes() const { return packageBytes; }
    bool hasPackage() const { return ! packageBytes.isEmpty(); }

    /** N of the package last validated. */
    juce::uint32 getPageCount() const { return pageCount; }

    /** Page numbers (bit 31 cleared) of the page records, in file order. */
    const std::vector<int>& getPageList() const { return pageList; }

    /** Pages from 4 up to the bound (32 for firmware 4.0 and older, else 48) that the
        package does not program, ascending. */
    std::vector<int> emptyPages() const;

    /** The header's firmware version, or 0xFFFF when no package is held. */
    juce::uint16 packageVersion() const;

    /** The four initialisation vector words (zeros without a package). */
    std::array<juce::uint32, 4> initVector() const;

    /** Page record k, 0-based in file order. Out-of-range records read as zero. */
    juce::uint32 pageWord (int record) const;
    juce::uint32 pageCrc (int record) const;
    std::array<juce::uint32, PackageLayout::pageDataWords> pageDataWords (int record) const;

private:
    bool hasRecord (int record) const;
    juce::uint32 wordAt (juce::int64 offset) const;
    const FirmwareEntry* findEntry (const juce::String& versionText) const;
    PackageStatus reject (PackageStatus status);

    juce::URL serviceBase;
    std::vector<FirmwareEntry> entries;
    int packageModel = 0;

    juce::MemoryBlock packageBytes;
    juce::uint32 pageCount = 0;
    std::vector<int> pageList;
};

/** The user message for a failed download of version text v; empty for Ok. */
juce::String downloadFailureMessage (PackageStatus status, const juce::String& versionText);
} // namespace Korvane
