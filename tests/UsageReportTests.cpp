/*
 * Tests of the usage report posted to the stub service's stats endpoint. A fixed set of machine
 * facts gives a known form-encoded body of twelve parameters in fixed order. Other cases vary the
 * model, the firmware word and the display language to check encoding and the texts for invalid
 * values. The stub records every report and whether it carried the key pair, and reporting stays
 * silent on error pages or a stopped service.
 */
#include "FirmwareServiceStub.h"
#include "ReportBody.h"

#include "BuildSettings.h"
#include "firmware/UsageReport.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
UsageFacts knownMachine()
{
    UsageFacts facts;
    facts.modelType = 16;
    facts.firmwareFrom = 0x0282;
    facts.firmwareTo = "5.5";
    facts.appName = "Korvane Config Tool (Beta)";
    facts.appVersion = "0.5.0";
    facts.osName = "Windows 10";
    facts.region = "DE";
    facts.language = "de";
    facts.displayLanguage = "de-DE";
    return facts;
}

} // namespace

TEST (UsageReport, TheServiceGetsTheTwelveParametersInTheirOrder)
{
    Sim::FirmwareServiceStub service;
    reportUsage (service.baseUrl(), knownMachine());

    const auto reports = service.reports();
    ASSERT_EQ (reports.size(), 1u);
    // afterKeyPair drops the key pair that precedes the parameters. The firmware word 0x0282 is
    // reported as 5.2, spaces become %20, and parentheses are left unencoded.
    EXPECT_EQ (afterKeyPair (reports[0].body),
               "device_id=16&device_name=Pendel%20II&fw_version_from=5.2&fw_version_to=5.5"
                                      "&os_type=Windows&os_version=Windows%2010&app_name=Korvane%20Config%20Tool%20(Beta)"
                                      "&app_version=0.5.0&user_region=DE&user_language=de&display_language=de-DE");
    EXPECT_EQ (reports[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_TRUE (reports[0].accepted);
    EXPECT_EQ (service.requests().back(), "/stats.php");
}

TEST (UsageReport, ValuesAreFormEncoded)
{
    Sim::FirmwareServiceStub service;

    struct Case
    {
        int model;
        juce::uint16 from;
        juce::String displayLanguage;
        std::string expectedPart;
    };

    // Model 7 is reported as device 0 named Invalid. The words 0xFFFF and 0xC285 give "Invalid
    // firmware", and 0x4285 gives "5.5-beta". Spaces, '&', '=' and UTF-8 bytes are
    // percent-encoded.
    const Case cases[] = {
        { 1, 0xFFFF, "en", "device_id=1&device_name=Cadenzor&fw_version_from=Invalid%20firmware&" },
        { 7, 0xC285, "en", "device_id=0&device_name=Invalid&fw_version_from=Invalid%20firmware&" },
        { 16, 0x4285, "en", "&fw_version_from=5.5-beta&" },
        { 16, 0x0285, "", "&user_language=de&display_language" },
        { 16, 0x0285, juce::String::fromUTF8 ("Fran\xc3\xa7" "ais & co=1"), "&display_language=Fran%C3%A7ais%20%26%20co%3D1" },
    };

    for (const auto& c : cases)
    {
        auto facts = knownMachine();
        facts.modelType = c.model;
        facts.firmwareFrom = c.from;
        facts.displayLanguage = c.displayLanguage;
        reportUsage (service.baseUrl(), facts);

        const auto body = afterKeyPair (service.reports().back().body);
        EXPECT_NE (body.find (c.expectedPart), std::string::npos) << body;
    }

    // An empty value leaves the bare name, and the report still ends with it.
    const auto lastBody = service.reports()[3].body;
    EXPECT_EQ (lastBody.substr (lastBody.size() - 17), "&display_language");
}

TEST (UsageReport, FailuresAreSilent)
{
    Sim::FirmwareServiceStub service;
    const auto base = service.baseUrl();

    // The error page still counts as one received report, and reportUsage neither throws nor
    // signals a failure.
    service.addFault ({ Sim::ServiceEndpoint::report, Sim::ServiceFault::Kind::htmlErrorPage, 0, {} });
    reportUsage (base, knownMachine());
    EXPECT_EQ (service.reports().size(), 1u);

    service.stop();
    reportUsage (base, knownMachine()); // nobody listens: nothing to see, nothing thrown
    EXPECT_EQ (service.reports().size(), 1u);
}

TEST (UsageReport, TheServiceRefusesReportsWithoutTheKeyPair)
{
    Sim::FirmwareServiceStub service;
    // A post carrying only device_id and no key pair is recorded by the stub but marked not
    // accepted.
    auto url = juce::URL (service.baseUrl().toString (false) + "stats.php").withParameter ("device_id", "16");

    if (auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)))
        stream->readEntireStreamAsString();

    ASSERT_EQ (service.reports().size(), 1u);
    EXPECT_FALSE (service.reports()[0].accepted);
}

TEST (UsageReport, SystemFactsFallBackToUsAndEnglish)
{
    UsageFacts facts;
    facts.fillFromSystem();

    EXPECT_EQ (facts.osName, juce::SystemStats::getOperatingSystemName());
    EXPECT_FALSE (facts.region.isEmpty());
    EXPECT_FALSE (facts.language.isEmpty());
    // An empty system region falls back to "US" and an empty language falls back to "en", so
    // neither field is ever empty.
    EXPECT_EQ (facts.region, juce::SystemStats::getUserRegion().isEmpty() ? "US" : juce::SystemStats::getUserRegion());
    EXPECT_EQ (facts.language, juce::SystemStats::getUserLanguage().isEmpty() ? "en" : juce::SystemStats::getUserLanguage());
}
