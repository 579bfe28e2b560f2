/*
 * Tests of the tool's version check against a stub firmware service. They cover how the fetched
 * version text is compared with the running version, how the asynchronous checker hands its answer
 * to the message thread and stays quiet when the versions match or when it is destroyed first, and
 * the dialog offering the support page. Faults on the stub cover error pages, slow replies and a
 * stopped service.
 */
#include "FirmwareServiceStub.h"
#include "RecordingPlatform.h"

#include "app/ToolVersionCheck.h"
#include "ui/Platform.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;


TEST (ToolVersionCheck, OnlyAHigherVersionIsAnnounced)
{
    Sim::FirmwareServiceStub service;

    // Only a reply that compares higher than the running version is announced, and it is returned
    // as received, trailing newline included. Equal, lower or unparsable replies give an empty
    // string.
    const std::pair<std::string, juce::String> replies[] = {
        { "0.5.0", "" }, { "0.5.1", "0.5.1" }, { "1.0", "1.0" }, { "0.4.9", "" }, { "0.5", "" },
        { "", "" }, { "0.6.0\n", "0.6.0\n" }, { "Service unavailable", "" }, { "0.6.0\xC0\x8A", "" },
    };

    for (const auto& [reply, announced] : replies)
    {
        service.setToolVersionReply (reply);
        EXPECT_EQ (checkToolVersion (service.baseUrl(), "0.5.0"), announced) << reply;
        // Every check asks the same path on the service.
        EXPECT_EQ (service.requests().back(), "/versionchecker.php?software=2");
    }

    // An HTML error page in place of a version yields no announcement.
    service.addFault ({ Sim::ServiceEndpoint::toolVersion, Sim::ServiceFault::Kind::htmlErrorPage, 0, {} });
    EXPECT_EQ (checkToolVersion (service.baseUrl(), "0.5.0"), "");

    const auto base = service.baseUrl();
    service.stop();
    // With nobody listening, fetching and checking both give an empty string instead of failing.
    EXPECT_EQ (fetchLatestToolVersion (base), "");
    EXPECT_EQ (checkToolVersion (base, "0.5.0"), "");
}

TEST (ToolVersionCheck, VersionTextsCompareByTheirLeadingIntegers)
{
    // Comparison reads the leading integer of each dot-separated part, with missing or empty parts
    // counting as 0 and trailing non-digits ignored. Leading spaces and a minus sign are accepted,
    // and a 20-digit part still compares above 1. Results are -1, 0 or 1.
    const std::tuple<const char*, const char*, int> cases[] = {
        { "0.5", "0.5.0", 0 },    { "0.10.0", "0.9.9", 1 }, { "0.9.9", "0.10.0", -1 },
        { "6-beta", "6", 0 },     { "1..2", "1.0.2", 0 },   { "", "0", 0 },
        { "", "0.0.1", -1 },      { " 2", "1.9", 1 },       { "-1.0", "0", -1 },
        { "1.x", "1.0", 0 },      { "0.5.0", "0.5.0.1", -1 }, { "99999999999999999999", "1", 1 },
    };

    for (auto [a, b, expected] : cases)
        EXPECT_EQ (compareVersionTexts (a, b), expected) << a << " vs " << b;
}

TEST (ToolVersionCheck, TheAnswerArrivesOnTheMessageThreadWithoutHoldingItUp)
{
    // The message manager needed for delivery on the message thread exists only under this
    // initialiser.
    juce::ScopedJuceInitialiser_GUI juce;
    Sim::FirmwareServiceStub service;
    service.setToolVersionReply ("0.6.0");
    // The slow fault delays the stub's reply by 300 ms, so start() can be seen returning before
    // any answer.
    service.addFault ({ Sim::ServiceEndpoint::toolVersion, Sim::ServiceFault::Kind::slow, 300, {} });

    juce::StringArray delivered;
    bool onMessageThread = false;
    ToolVersionChecker checker (service.baseUrl(), "0.5.0", [&] (const juce::String& newer)
    {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        delivered.add (newer);
    });

    checker.start();
    EXPECT_TRUE (delivered.isEmpty()); // start() returned while the service was still thinking

    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! delivered.isEmpty(); }, 10000));
    EXPECT_EQ (delivered, juce::StringArray ("0.6.0"));
    EXPECT_TRUE (onMessageThread);
}

TEST (ToolVersionCheck, NothingArrivesForTheSameVersion)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Sim::FirmwareServiceStub service; // answers 0.5.0
    int calls = 0;

    // The stub's default answer equals the running version, so the callback must never run.
    // Exactly one request shows the check still happened.
    ToolVersionChecker checker (service.baseUrl(), "0.5.0", [&] (const juce::String&) { ++calls; });
    checker.start();

    EXPECT_FALSE (runMessageLoopUntil ([&] { return calls > 0; }, 500));
    EXPECT_EQ (service.requests().size(), 1u);
}

TEST (ToolVersionCheck, NothingArrivesAfterTheCheckerIsGone)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Sim::FirmwareServiceStub service;
    service.setToolVersionReply ("0.7.0");
    int calls = 0;

    {
        ToolVersionChecker checker (service.baseUrl(), "0.5.0", [&] (const juce::String&) { ++calls; });
        checker.start();

        // Let the answer arrive and its delivery be queued while nobody runs the loop:
        // first the service sees the question, then the short answer is read.
        for (int i = 0; i < 500 && service.requests().empty(); ++i)
            juce::Thread::sleep (10);

        // This gives the short reply time to be read after the request was seen, so a delivery can
        // be queued before the checker is destroyed.
        juce::Thread::sleep (200);
    }

    // The loop runs only after the checker is gone, so a delivery queued earlier must not reach
    // the callback.
    EXPECT_FALSE (runMessageLoopUntil ([&] { return calls > 0; }, 500));
    EXPECT_EQ (service.requests().size(), 1u);
}

TEST (ToolVersionCheck, TheDialogOffersTheSupportPage)
{
    RecordingDialogs dialogs;
    RecordingBrowser browser;
    const juce::URL support ("https://www.korvane.example/support");

    // Button index 0 is "Download New Version" and opens the support link. Close, tried first,
    // opens nothing.
    for (int button : { 1, 0 })
    {
        showNewVersionDialog ("0.6.0", dialogs, browser, support);
        ASSERT_FALSE (dialogs.shown.empty());
        const auto request = dialogs.shown.back().request;
        EXPECT_EQ (request.icon, juce::MessageBoxIconType::InfoIcon);
        EXPECT_EQ (request.title, "New version available");
        EXPECT_EQ (request.message, "A new version of this tool is available: version 0.6.0");
        EXPECT_EQ (request.buttons, juce::StringArray ("Download New Version", "Close"));

        dialogs.press (button);
        EXPECT_EQ (browser.opened, button == 0 ? juce::StringArray ("https://www.korvane.example/support")
                                               : juce::StringArray());
    }
}
