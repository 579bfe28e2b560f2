#pragma once

#include <juce_core/juce_core.h>

namespace Korvane
{
/** What the usage report tells the service after a firmware update was written. */
struct UsageFacts
{
    int modelType = 0;                       // the runner's model type: 1, 16 or other
    juce::uint16 firmwareFrom = 0xFFFF;      // the version installed before the update
    juce::String firmwareTo;                 // the version text being installed
    juce::String appName;
    juce::String appVersion;
    juce::String osName;                     // SystemStats::getOperatingSystemName
    juce::String region;                     // two-letter country code
    juce::String language;                   // two-letter language code
    juce::String displayLanguage;

    /** Fills the operating system, region and languages from this machine, with
        "US" and "en" when the system names no region or language. */
    void fillFromSystem();
};

/** The report request: base + "stats.php" with the twelve form parameters in their
    fixed order, the service's key pair first. */
juce::URL usageReportUrl (const juce::URL& serviceBase, const UsageFacts& facts);

/** Posts the report and discards the answer. Blocks for the exchange; every failure
    is silent, since the report must never change the outcome of an update. */
void reportUsage (const juce::URL& serviceBase, const UsageFacts& facts);
} // namespace Korvane
