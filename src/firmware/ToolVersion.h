#pragma once

#include <juce_core/juce_core.h>

namespace Korvane
{
/** The tool's identifier at the firmware service. */
constexpr int toolIdentifier = 2;

/** The reply of base + "versionchecker.php?software=2" exactly as received, or an
    empty text when no connection could be made. Blocks for the exchange. */
juce::String fetchLatestToolVersion (const juce::URL& serviceBase);

/** -1, 0 or 1 as dotted version a is lower than, equal to or higher than b. Each
    "."-separated piece counts by its leading integer (atol), missing pieces as 0,
    so 0.5 equals 0.5.0 and 0.10.0 is higher than 0.9.9. */
int compareVersionTexts (const juce::String& a, const juce::String& b);

/** The newest version the service names when it is higher than currentVersion,
    otherwise an empty text (also when the service cannot be reached). */
juce::String checkToolVersion (const juce::URL& serviceBase, const juce::String& currentVersion);
} // namespace Korvane
