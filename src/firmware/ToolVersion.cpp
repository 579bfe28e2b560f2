/*
 * Asks the firmware service for the newest tool version and compares dotted version texts by the
 * leading integer of each piece. fetchLatestToolVersion returns an empty text when there is no
 * reply, or when the reply is cut short, longer than 4096 bytes or not well-formed.
 * checkToolVersion returns the reply only when it is strictly newer than the running version.
 */
#include "firmware/ToolVersion.h"

#include "base/LeadingInteger.h"
#include "firmware/ServiceRequest.h"

namespace Korvane
{
namespace
{
    // The reply is a short version text; a longer body is not one.
    constexpr juce::int64 largestReply = 4096;

    juce::StringArray dottedPieces (const juce::String& text)
    {
        juce::StringArray pieces;

        // An empty text gives no pieces, so it compares as all zeros.
        if (text.isNotEmpty())
            pieces.addTokens (text, ".", {});

        return pieces;
    }
} // namespace

juce::String fetchLatestToolVersion (const juce::URL& serviceBase)
{
    const juce::URL address (serviceAddress (serviceBase, "versionchecker.php?software=" + juce::String (toolIdentifier)));
    auto stream = openServiceStream (address, shortExchangeLimitMs);
    juce::String reply;

    if (stream == nullptr || ! readReplyText (*stream, largestReply, reply))
        return {};

    return reply;
}

int compareVersionTexts (const juce::String& a, const juce::String& b)
{
    const auto piecesA = dottedPieces (a);
    const auto piecesB = dottedPieces (b);

    // Pieces are compared in order up to the longer list. For example, "1.2" and "1.2.0" are equal
    // (0), and "1.10" against "1.9" gives 1, because 10 > 9.
    for (int i = 0; i < juce::jmax (piecesA.size(), piecesB.size()); ++i)
    {
        // StringArray gives an empty text past its end, which reads as 0.
        const auto valueA = leadingInteger (piecesA[i]);
        const auto valueB = leadingInteger (piecesB[i]);

        if (valueA != valueB)
            return valueA < valueB ? -1 : 1;
    }

    return 0;
}

juce::String checkToolVersion (const juce::URL& serviceBase, const juce::String& currentVersion)
{
    const auto reply = fetchLatestToolVersion (serviceBase);

    // An empty result also covers a reply equal to or older than the current version, so callers
    // see only a real update.
    if (reply.isEmpty() || compareVersionTexts (currentVersion, reply) != -1)
        return {};

    return reply;
}
} // namespace Korvane
