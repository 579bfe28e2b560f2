#include "app/ToolVersionCheck.h"

#include "base/LeadingInteger.h"
#include "firmware/ServiceRequest.h"
#include "ui/Platform.h"

namespace Korvane
{
namespace
{
    // The reply is a short version text; a longer body is not one.
    constexpr juce::int64 largestReply = 4096;

    juce::StringArray dottedPieces (const juce::String& text)
    {
        juce::StringArray pieces;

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

    if (reply.isEmpty() || compareVersionTexts (currentVersion, reply) != -1)
        return {};

    return reply;
}

ToolVersionChecker::ToolVersionChecker (juce::URL base, juce::String current, Callback onNewer)
    : serviceBase (std::move (base)),
      currentVersion (std::move (current)),
      onNewerVersion (std::move (onNewer))
{
}

void ToolVersionChecker::start()
{
    task.start ([this] { newerVersion = checkToolVersion (serviceBase, currentVersion); },
                [this]
                {
                    if (newerVersion.isNotEmpty())
                        onNewerVersion (newerVersion);
                });
}

void showNewVersionDialog (const juce::String& newerVersion, DialogPresenter& dialogs,
                           BrowserOpener& browser, const juce::URL& supportPage)
{
    DialogRequest request;
    request.icon = juce::MessageBoxIconType::InfoIcon;
    request.title = "New version available";
    request.message = "A new version of this tool is available: version " + newerVersion;
    request.buttons = { "Download New Version", "Close" };

    dialogs.show (request, [&browser, supportPage] (int button)
    {
        if (button == 0)
            browser.open (supportPage);
    });
}
} // namespace Korvane
