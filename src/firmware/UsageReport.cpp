/*
 * Builds the usage report from the facts of one firmware update and sends it once. fillFromSystem
 * supplies the machine's side. usageReportUrl turns all facts into a form request on the service.
 * reportUsage opens that request and drains the reply, and it never reports an outcome to its
 * caller.
 */
#include "firmware/UsageReport.h"

#include "BuildSettings.h"
#include "base/ModelTable.h"
#include "base/FirmwareVersion.h"
#include "firmware/ServiceRequest.h"

namespace Korvane
{
namespace
{
    juce::String orDefault (const juce::String& value, const char* fallback)
    {
        // An empty system answer is replaced by the fallback, so after fillFromSystem the region
        // and language fields are not empty.
        return value.isNotEmpty() ? value : juce::String (fallback);
    }
} // namespace

void UsageFacts::fillFromSystem()
{
    osName = juce::SystemStats::getOperatingSystemName();
    region = orDefault (juce::SystemStats::getUserRegion(), "US");
    language = orDefault (juce::SystemStats::getUserLanguage(), "en");
    displayLanguage = juce::SystemStats::getDisplayLanguage();
}

juce::URL usageReportUrl (const juce::URL& serviceBase, const UsageFacts& facts)
{
    // The numeric version before the update is sent as the text FirmwareVersion makes of it, not
    // as the raw number.
    FirmwareVersion from;
    from.setFromNumber (facts.firmwareFrom); // stays "Invalid firmware" when refused

    // The service counts only reports that open with the agreed pair.
    return juce::URL (serviceAddress (serviceBase, "stats.php"))
        .withParameter (BuildSettings::reportKeyName, BuildSettings::reportKeyValue)
        .withParameter ("device_id", juce::String (normaliseModelType (facts.modelType)))
        .withParameter ("device_name", modelDisplayName (facts.modelType))
        .withParameter ("fw_version_from", from.text)
        .withParameter ("fw_version_to", facts.firmwareTo)
        .withParameter ("os_type", "Windows")
        .withParameter ("os_version", facts.osName)
        .withParameter ("app_name", facts.appName)
        .withParameter ("app_version", facts.appVersion)
        .withParameter ("user_region", facts.region)
        .withParameter ("user_language", facts.language)
        .withParameter ("display_language", facts.displayLanguage);
}

void reportUsage (const juce::URL& serviceBase, const UsageFacts& facts)
{
    // Redirects are refused and the exchange is bounded by shortExchangeLimitMs; when no stream
    // opens, the function simply returns.
    if (auto stream = openServiceStream (usageReportUrl (serviceBase, facts), shortExchangeLimitMs, true,
                                         ServiceStream::Redirects::refuse))
    {
        // Read the answer so the exchange completes, then forget it.
        juce::MemoryBlock ignored;
        // At most 64 × 1024 = 65536 bytes of the answer are read, and their content is never
        // looked at.
        readBounded (*stream, 64 * 1024, ignored);
    }
}
} // namespace Korvane
