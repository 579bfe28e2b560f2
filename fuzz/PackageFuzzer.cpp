// Feeds arbitrary bytes to the package check. The expected entry is taken from the
// input itself (its own digest, the version and model its header names), so the
// checks behind the digest are reached; then everything the bootloader steps would
// read is read.
#include "base/Crc32Words.h"
#include "firmware/FirmwareCatalogue.h"

#include <algorithm>
#include "FuzzCheck.h"

#include <cstdint>

#include <juce_cryptography/juce_cryptography.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace Korvane;

    const juce::MemoryBlock file (data, size);
    FirmwareCatalogue catalogue { juce::URL ("http://127.0.0.1:9/") };
    FirmwareEntry expected;
    expected.digest = juce::SHA256 (file).toHexString();

    if (size >= 16)
    {
        catalogue.setPackageModel (readLE16 (data + 12));
        expected.version.setFromNumber (readLE16 (data + 14));
    }

    const auto status = catalogue.loadPackage (file, expected);
    const auto pageCount = catalogue.getPageCount();
    const auto& pages = catalogue.getPageList();

    // Read every accessor whatever the result; a rejected package must read as nothing.
    for (int k = -1; k <= (int) std::min<juce::uint32> (pageCount, 200) + 1; ++k)
    {
        const auto word = catalogue.pageWord (k);
        const auto words = catalogue.pageDataWords (k);

        if (status == PackageStatus::Ok && k >= 0 && (juce::uint32) k < pageCount)
            require (crc32Words (words.data(), words.size()) == catalogue.pageCrc (k)
                     && (int) (word & 0x7FFFFFFFu) == pages[(size_t) k]);
        else
            require (word == 0 && catalogue.pageCrc (k) == 0);
    }

    const auto empty = catalogue.emptyPages();
    require (std::is_sorted (empty.begin(), empty.end()));
    require (empty.empty() || (empty.front() >= 4 && empty.back() <= 47));

    if (status != PackageStatus::Ok)
    {
        require (! catalogue.hasPackage() && catalogue.packageVersion() == 0xFFFF);
        return 0;
    }

    require ((juce::int64) size == juce::int64 (pageCount) * 1032 + 36);
    require (pages.size() == pageCount && catalogue.packageVersion() == expected.version.number);

    auto sorted = pages;
    std::sort (sorted.begin(), sorted.end());
    require (std::adjacent_find (sorted.begin(), sorted.end()) == sorted.end());
    require (sorted.empty() || (sorted.front() >= 4 && sorted.back() <= 127));

    catalogue.initVector();
    return 0;
}
