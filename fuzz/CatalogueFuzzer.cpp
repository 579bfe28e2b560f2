// Feeds arbitrary bytes to the firmware list reader as if the service had sent
// them, and checks what a list that was accepted looks like.
#include "firmware/FirmwareCatalogue.h"
#include "firmware/ServiceRequest.h"

#include "FuzzCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace Korvane;

    // Decoded the way a fetched reply is.
    juce::String body;

    if (! decodeReplyText (juce::MemoryBlock (data, size), body))
        return 0;

    FirmwareCatalogue catalogue { juce::URL ("http://127.0.0.1:9/") };

    if (! catalogue.parseCatalogue (body))
        return 0;

    const auto& entries = catalogue.getEntries();
    require ((int) entries.size() == catalogue.versionTexts().size());

    for (size_t i = 0; i < entries.size(); ++i)
    {
        require (entries[i].digest.length() == 64 && entries[i].digest.containsOnly ("0123456789abcdef"));
        require (entries[i].version.isValid());
        require (formatVersion (entries[i].version.number) == entries[i].version.text);

        if (i > 0) // newest first
            require (compareVersions (entries[i].version.number, entries[i - 1].version.number) <= 0);
    }

    return 0;
}
