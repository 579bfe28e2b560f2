// A firmware service that accepts and then stalls, silently or a byte every 2 s: every
// exchange still ends in time with its failure, and quitting ends one in flight at once.
#include "ServiceRig.h"

#include "app/ToolVersionCheck.h"
#include "firmware/ServiceStream.h"
#include "firmware/UsageReport.h"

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
