// A firmware service that accepts and then stalls, silently or a byte every 2 s, or whose
// name takes 20 s to look up: every exchange still ends in time with its failure, and
// quitting ends one in flight at once. Also the exchange's own limits: where redirects
// may lead, and an exchange that libcurl cannot limit is not made.
#include "NetworkShims.h"
#include "ServiceRig.h"

#include "app/ToolVersionCheck.h"
#include "firmware/ServiceStream.h"
#include "firmware/UsageReport.h"

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
using Clock = std::chrono::steady_clock;

long long millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}

/** One exchange against a stalled service: what it must end with, and by when. */
struct StallCase
{
    const char* name;
    Sim::ServiceFault::Kind stall;
    long long boundMs;
    bool listedFirst;                                   // the list is fetched before the service stalls
    std::function<std::string (ServiceRig&)> exchange; // the outcome, as text
    std::function<std::string (ServiceRig&)> expected;
};

std::string listFailure (ServiceRig& rig)
{
    return "Unable to download list from " + rig.catalogue.catalogueAddress (16).toStdString()
         + " - please check your internet connection";
}

std::string fetchList (ServiceRig& rig)
{
    return rig.catalogue.fetchCatalogue (16).toStdString();
}

std::string askToolVersion (ServiceRig& rig)
{
    // Longer than the exchange lasts at a byte every 2 s: its first bytes alone would
    // read as a newer version.
    rig.service.setToolVersionReply ("0.6.1000");
    return "newer: '" + checkToolVersion (rig.service.baseUrl(), "0.5.0").toStdString() + "'";
}

std::string downloadPackage (ServiceRig& rig)
{
    return rig.catalogue.downloadPackage ("5.5", nullptr) == PackageStatus::DownloadFailed ? "download failed" : "other";
}

/** The rig's service, reached through a host name whose lookup hangs. */
juce::URL slowLookupBase (ServiceRig& rig)
{
    return juce::URL ("http://service" + juce::String (slowLookupDomain) + ":" + juce::String (rig.service.port()) + "/");
}

std::string fetchListAfterSlowLookup (ServiceRig& rig)
{
    return FirmwareCatalogue (slowLookupBase (rig)).fetchCatalogue (16).toStdString();
}

std::string slowLookupListFailure (ServiceRig& rig)
{
    return "Unable to download list from " + FirmwareCatalogue (slowLookupBase (rig)).catalogueAddress (16).toStdString()
         + " - please check your internet connection";
}

std::string sendReport (ServiceRig& rig)
{
    reportUsage (rig.service.baseUrl(), UsageFacts {});
    return "done";
}
} // namespace

TEST (ServiceStall, EveryExchangeEndsInTimeWithItsFailure)
{
    using Kind = Sim::ServiceFault::Kind;
    const auto constant = [] (std::string text) { return [text] (ServiceRig&) { return text; }; };

    std::vector<StallCase> cases;

    for (const auto stall : { Kind::silent, Kind::trickle })
    {
        cases.push_back ({ "firmware list", stall, 15000, false, fetchList, listFailure });
        cases.push_back ({ "tool version", stall, 15000, false, askToolVersion, constant ("newer: ''") });
        cases.push_back ({ "package", stall, 60000, true, downloadPackage, constant ("download failed") });
        cases.push_back ({ "usage report", stall, 15000, false, sendReport, constant ("done") });
    }

    // libcurl looks names up on a thread of its own; ending the exchange must not wait for it.
    holdSlowLookups();
    cases.push_back ({ "firmware list, name lookup hangs", Kind::silent, 15000, false, fetchListAfterSlowLookup,
                       slowLookupListFailure });

    // All at once, each against a service of its own, so the longest bound is the wait.
    struct Outcome
    {
        std::string text;
        long long elapsedMs = 0;
    };

    std::vector<std::unique_ptr<ServiceRig>> rigs;
    std::vector<Outcome> outcomes (cases.size());
    std::vector<std::thread> threads;

    for (size_t i = 0; i < cases.size(); ++i)
    {
        rigs.push_back (std::make_unique<ServiceRig>());

        threads.emplace_back ([&rig = *rigs.back(), &c = cases[i], &outcome = outcomes[i]]
        {
            if (c.listedFirst)
                rig.list ("5.5", typicalPackage().build());

            rig.addFault (Sim::ServiceEndpoint::any, c.stall);
            const auto start = Clock::now();
            outcome.text = c.exchange (rig);
            outcome.elapsedMs = millisecondsSince (start);
        });
    }

    for (auto& thread : threads)
        thread.join();

    releaseSlowLookups();

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        const auto what = std::string (c.name) + (c.stall == Kind::silent ? " (silent)" : " (trickle)");

        EXPECT_EQ (outcomes[i].text, c.expected (*rigs[i])) << what;
        EXPECT_LT (outcomes[i].elapsedMs, c.boundMs) << what;
    }
}

TEST (ServiceStall, QuittingEndsAnExchangeInFlightAtOnceAndStartsNoNewOne)
{
    ServiceRig stalled;
    stalled.addFault (Sim::ServiceEndpoint::any, Sim::ServiceFault::Kind::silent);
    juce::WaitableEvent ended;
    std::string failure;

    std::thread request ([&]
    {
        failure = fetchList (stalled);
        ended.signal();
    });

    // Cancel once the service holds the request.
    for (int i = 0; i < 500 && stalled.service.requests().empty(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    ASSERT_FALSE (stalled.service.requests().empty());
    cancelServiceRequests();

    // Far sooner than the exchange's own time limit would end it.
    EXPECT_TRUE (ended.wait (3000));
    request.join();
    EXPECT_EQ (failure, listFailure (stalled));

    // While quitting, a healthy service is not even asked.
    ServiceRig healthy;
    healthy.service.publishSample (16, "5.5");
    EXPECT_EQ (fetchList (healthy), listFailure (healthy));
    EXPECT_TRUE (healthy.service.requests().empty());

    allowServiceRequests();
    EXPECT_EQ (fetchList (healthy), "");
}

TEST (ServiceStall, QuittingDuringAHangingNameLookupEndsTheExchangeAtOnce)
{
    ServiceRig rig;
    rig.service.publishSample (16, "5.5");
    holdSlowLookups();
    juce::WaitableEvent ended;
    std::string failure;

    std::thread request ([&]
    {
        failure = fetchListAfterSlowLookup (rig);
        ended.signal();
    });

    std::this_thread::sleep_for (std::chrono::seconds (1));
    const auto cancelled = Clock::now();
    cancelServiceRequests();
    EXPECT_TRUE (ended.wait (5000));
    EXPECT_LT (millisecondsSince (cancelled), 1000) << "quitting waited for the name lookup";
    request.join();

    allowServiceRequests();
    releaseSlowLookups();
    EXPECT_EQ (failure, slowLookupListFailure (rig));
    EXPECT_TRUE (rig.service.requests().empty());
}

TEST (ServiceExchange, ARedirectIsFollowedOnlyWhereItMayLead)
{
    // From https only to https; plain http (this loopback service) either way.
    EXPECT_STREQ (allowedRedirectProtocols (juce::URL ("https://service.example/list")), "https");
    EXPECT_STREQ (allowedRedirectProtocols (juce::URL ("HTTPS://service.example/")), "https");
    EXPECT_STREQ (allowedRedirectProtocols (juce::URL ("http://127.0.0.1:8080/")), "http,https");

    ServiceRig moved, target;
    target.service.publishSample (16, "5.5");

    // The firmware list follows its redirect.
    moved.service.addFault ({ Sim::ServiceEndpoint::catalogue, Sim::ServiceFault::Kind::redirect, 0,
                              (target.base() + "?deviceid=16").toStdString() });
    EXPECT_EQ (fetchList (moved), "");
    EXPECT_EQ (target.service.requests(), std::vector<std::string> { "/?deviceid=16" });

    // The usage report, which carries the build's key, follows none.
    moved.service.clearFaults();
    moved.service.addFault ({ Sim::ServiceEndpoint::report, Sim::ServiceFault::Kind::redirect, 0,
                              (target.base() + "stats.php").toStdString() });
    reportUsage (moved.service.baseUrl(), UsageFacts {});
    EXPECT_EQ (moved.service.requests().back(), "/stats.php");
    EXPECT_EQ (target.service.requests().size(), 1u) << "the report went on to the redirect's target";
    EXPECT_TRUE (target.service.reports().empty());
}

TEST (ServiceExchange, AnExchangeThatCannotBeLimitedIsNotMade)
{
    ServiceRig rig;
    rig.service.publishSample (16, "5.5");

    // What a libcurl too old for an option answers: the exchange fails, nothing is sent.
    for (const auto option : { CURLOPT_QUICK_EXIT, CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR, CURLOPT_MAXREDIRS })
    {
        refuseCurlOption ((int) option);
        EXPECT_EQ (fetchList (rig), listFailure (rig)) << "option " << (int) option;
        refuseCurlOption (0);
        EXPECT_TRUE (rig.service.requests().empty()) << "option " << (int) option;
    }

    EXPECT_EQ (fetchList (rig), "");
}
