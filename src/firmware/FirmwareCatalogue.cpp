#include "firmware/FirmwareCatalogue.h"

#include "base/ModelTable.h"
#include "firmware/ServiceRequest.h"

namespace Korvane
{
namespace
{
    // A real list is a few lines of about 70 characters; anything near this size is
    // not one, and is not worth holding in memory.
    constexpr juce::int64 largestCatalogue = 1024 * 1024;

    bool isDigest (const juce::String& text)
    {
        return text.length() == 64 && text.containsOnly ("0123456789abcdef");
    }
} // namespace

FirmwareCatalogue::FirmwareCatalogue (juce::URL serviceBaseAddress)
    : serviceBase (std::move (serviceBaseAddress))
{
}

void FirmwareCatalogue::setPackageModel (int modelType)
{
    packageModel = normaliseModelType (modelType);
}

juce::String FirmwareCatalogue::catalogueAddress (int modelType) const
{
    return serviceAddress (serviceBase, "?deviceid=" + juce::String (normaliseModelType (modelType)));
}

juce::String FirmwareCatalogue::fetchCatalogue (int modelType)
{
    setPackageModel (modelType);
    entries.clear();

    const auto address = catalogueAddress (modelType);
    auto stream = openServiceStream (juce::URL (address), shortExchangeLimitMs);
    const auto unreachable = "Unable to download list from " + address + " - please check your internet connection";

    if (stream == nullptr)
        return unreachable;

    const auto invalid = "The list downloaded from " + address + " was invalid - please try again and contact support";
    juce::String body;
    const auto whole = readReplyText (*stream, largestCatalogue, body);

    // A list cut short by a stalled or broken connection is a network failure, not a bad list.
    if (stream->wasCutShort())
        return unreachable;

    if (! whole)
        return invalid;

    if (body.isEmpty())
        return "The list downloaded from " + address + " was empty - please check your internet connection";

    if (! body.startsWith ("FWLIST:") || ! parseCatalogue (body.fromFirstOccurrenceOf ("FWLIST:", false, false)))
    {
        entries.clear(); // a list with one bad line is not used at all
        return invalid;
    }

    if (entries.empty())
        return "There seems to be no firmware available for your device " + modelDisplayName (modelType)
             + " - please contact support";

    return {};
}

bool FirmwareCatalogue::parseCatalogue (const juce::String& body)
{
    juce::StringArray tokens;

    // Split at every ";" with no quoting and no trimming; a trailing ";" leaves an
    // empty last token, which then fails like any other malformed one.
    if (body.isNotEmpty())
        tokens.addTokens (body, ";", {});

    for (const auto& token : tokens)
    {
        const auto colon = token.lastIndexOfChar (':');
        const auto versionPart = colon >= 0 ? token.substring (0, colon) : token;
        const auto digestPart = (colon >= 0 ? token.substring (colon + 1) : token).trim().toLowerCase();

        FirmwareEntry entry;
        entry.digest = digestPart;

        if (! isDigest (digestPart) || ! entry.version.setFromText (versionPart))
            return false;

        addEntrySorted (entry);
    }

    return true;
}

void FirmwareCatalogue::addEntrySorted (const FirmwareEntry& entry)
{
    const auto number = entry.version.number;
    size_t lo = 0, hi = entries.size();

    // A halving search that puts an equal number after the one already listed.
    while (lo < hi)
    {
        if (number == entries[lo].version.number)
        {
            ++lo;
            break;
        }

        const auto mid = (lo + hi) / 2;
        const bool newer = compareVersions (number, entries[mid].version.number) > 0;

        if (mid == lo)
        {
            if (! newer)
                ++lo;
            break;
        }

        if (newer)
            hi = mid;
        else
            lo = mid;
    }

    entries.insert (entries.begin() + (std::ptrdiff_t) lo, entry);
}

juce::StringArray FirmwareCatalogue::versionTexts() const
{
    juce::StringArray texts;

    for (const auto& entry : entries)
        texts.add (entry.version.text);

    return texts;
}

const FirmwareEntry* FirmwareCatalogue::findEntry (const juce::String& versionText) const
{
    for (const auto& entry : entries)
        if (entry.version.text == versionText)
            return &entry;

    return nullptr;
}
} // namespace Korvane
