#include "FirmwareServiceStub.h"

#include "BuildSettings.h"
#include "PackageBuilder.h"
#include "base/ModelTable.h"
#include "base/FirmwareVersion.h"

#include <httplib.h>

#include <algorithm>
#include <cstdlib>

namespace Korvane::Sim
{
namespace
{
    // Longer than any exchange of the tool may last: it gives up first.
    constexpr int silentStallMs = 5 * 60 * 1000;
    // The gap between single bytes of a trickled body.
    constexpr int trickleIntervalMs = 2000;

    const std::string errorPage = "<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title></head>"
                                  "<body><h1>Internal Server Error</h1></body></html>\n";

    std::string toStdString (const juce::MemoryBlock& bytes)
    {
        return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }

    bool hits (const ServiceFault& fault, ServiceEndpoint endpoint)
    {
        // A fault whose endpoint is any matches all four endpoints.
        return fault.endpoint == ServiceEndpoint::any || fault.endpoint == endpoint;
    }
} // namespace

FirmwareServiceStub::FirmwareServiceStub()
    : server (std::make_unique<httplib::Server>())
{
    // Short keep-alive so that stopping never waits long for an idle connection.
    server->set_keep_alive_timeout (1);
    // Room for many stalled replies at once: each holds a worker until the stub stops.
    server->new_task_queue = [] { return new httplib::ThreadPool (64); };

    // One catch-all GET route: the root path with deviceid is the catalogue, versionchecker.php is
    // the tool version, and any other path is a file looked up without its leading slash. Only
    // software=2 gets the version text; any other value gets status 200 with an empty body. A
    // non-numeric deviceid becomes 0 through atoi.
    server->Get (".*", [this] (const httplib::Request& req, httplib::Response& res)
    {
        if (req.path == "/" && req.has_param ("deviceid"))
            serve (ServiceEndpoint::catalogue, req.target, catalogueReply (std::atoi (req.get_param_value ("deviceid").c_str())), res);
        else if (req.path == "/versionchecker.php")
            serve (ServiceEndpoint::toolVersion, req.target,
                   { 200, req.get_param_value ("software") == "2" ? currentToolVersionReply() : std::string() }, res);
        else
            serve (ServiceEndpoint::package, req.target, fileReply (req.path.substr (1)), res);
    });

    server->Post ("/stats.php", [this] (const httplib::Request& req, httplib::Response& res)
    {
        // reportReply decides acceptance and logs the report, so refused reports are kept too.
        serve (ServiceEndpoint::report, req.target, reportReply (req.body, req.get_header_value ("Content-Type")), res);
    });

   #ifdef _WIN32
    // httplib's Windows default lets other sockets share the port (SO_REUSEADDR, which
    // Wine passes on as Linux's SO_REUSEPORT): two stubs of suites running side by side
    // were given one port, and one answered the other's requests. Each stub's port is
    // its own.
    server->set_socket_options ([] (socket_t sock)
    {
        int yes = 1;
        setsockopt (sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*> (&yes), sizeof (yes));
    });
   #endif
    // Any free port is taken, and the returned number is the one baseUrl and port() report.
    boundPort = server->bind_to_any_port ("127.0.0.1");

    if (boundPort <= 0)
    {
        // No port: requests find nobody listening, as with a stopped service.
        stopped = true;
        return;
    }

    // listen_after_bind runs the accept loop until server->stop() is called.
    serverThread = std::thread ([this] { server->listen_after_bind(); });

    // stop() only reaches a server whose accept loop has begun.
    while (! server->is_running())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

FirmwareServiceStub::~FirmwareServiceStub()
{
    stop();
}

std::string FirmwareServiceStub::currentToolVersionReply() const
{
    std::lock_guard<std::mutex> guard (lock);
    return toolVersionReply;
}

juce::URL FirmwareServiceStub::baseUrl() const
{
    return juce::URL ("http://127.0.0.1:" + juce::String (boundPort) + "/");
}

// stopped is set under the lock before notify_all, so a handler in waitUnlessStopped cannot miss
// the wake-up. The join runs only while the thread is joinable, so the destructor's call after an
// earlier stop() does not join twice.
void FirmwareServiceStub::stop()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        stopped = true;
    }

    stopping.notify_all();
    server->stop();

    if (serverThread.joinable())
        serverThread.join();
}

void FirmwareServiceStub::publish (int modelType, const juce::String& versionText, const juce::MemoryBlock& package)
{
    FirmwareVersion version;
    version.setFromText (versionText);
    // Beta versions go under beta/, alpha versions under alpha/, and others at the root. For
    // example, version "5.6-beta" gives beta/firmware-<key>-5.6-beta.fw.
    const juce::String folder = version.isBeta ? "beta/" : (version.isAlpha ? "alpha/" : "");
    const auto path = folder + "firmware-" + modelKey (modelType) + "-" + versionText + ".fw";

    setFile (path.toStdString(), package);

    std::lock_guard<std::mutex> guard (lock);
    // The list is keyed by normaliseModelType(modelType), while catalogueReply looks it up by the
    // request's deviceid, so a catalogue request must name that normalised number to see this
    // entry.
    listed[normaliseModelType (modelType)].emplace_back (versionText.toStdString(),
                                                         PackageBuilder::digestOf (package).toStdString());
}

void FirmwareServiceStub::publishSample (int modelType, const juce::String& versionText, int pages)
{
    PackageBuilder builder;
    builder.modelType = modelType;
    builder.version = parseVersion (versionText);

    // Page words start at 4, so the default 8 pages give records for pages 4 to 11.
    for (int page = 0; page < pages; ++page)
        builder.addPage ((juce::uint32) (4 + page));

    publish (modelType, versionText, builder.build());
}

void FirmwareServiceStub::setCatalogueBody (int deviceId, const std::string& body)
{
    std::lock_guard<std::mutex> guard (lock);
    catalogueOverrides[deviceId] = body;
}

void FirmwareServiceStub::setFile (const std::string& path, const juce::MemoryBlock& bytes)
{
    std::lock_guard<std::mutex> guard (lock);
    files[path] = toStdString (bytes);
}

void FirmwareServiceStub::setToolVersionReply (const std::string& body)
{
    std::lock_guard<std::mutex> guard (lock);
    toolVersionReply = body;
}

void FirmwareServiceStub::addFault (ServiceFault fault)
{
    std::lock_guard<std::mutex> guard (lock);
    faults.push_back (std::move (fault));
}

void FirmwareServiceStub::clearFaults()
{
    std::lock_guard<std::mutex> guard (lock);
    faults.clear();
}

std::vector<FirmwareServiceStub::Report> FirmwareServiceStub::reports() const
{
    std::lock_guard<std::mutex> guard (lock);
    return received;
}

std::vector<std::string> FirmwareServiceStub::requests() const
{
    std::lock_guard<std::mutex> guard (lock);
    return targets;
}

FirmwareServiceStub::Reply FirmwareServiceStub::catalogueReply (int deviceId) const
{
    std::lock_guard<std::mutex> guard (lock);

    // An override set with setCatalogueBody wins over the generated list for that device id.
    if (auto found = catalogueOverrides.find (deviceId); found != catalogueOverrides.end())
        return { 200, found->second };

    // The generated body is FWLIST: followed by version:digest pairs joined with ";" in publishing
    // order, for example FWLIST:5.6:<digest>;5.7:<digest>. An unknown device gets just FWLIST:.
    std::string body = "FWLIST:";

    if (auto found = listed.find (deviceId); found != listed.end())
        for (size_t i = 0; i < found->second.size(); ++i)
            body += (i > 0 ? ";" : "") + found->second[i].first + ":" + found->second[i].second;

    return { 200, body };
}

FirmwareServiceStub::Reply FirmwareServiceStub::fileReply (const std::string& path) const
{
    std::lock_guard<std::mutex> guard (lock);

    if (auto found = files.find (path); found != files.end())
        return { 200, found->second, "application/octet-stream" };

    return { 404, "<html><body><h1>404 Not Found</h1></body></html>\n", "text/html" };
}

FirmwareServiceStub::Reply FirmwareServiceStub::reportReply (const std::string& body, const std::string& contentType)
{
    // A report is accepted only when the body starts with the build's name=value pair and that
    // pair ends there or at "&". A longer value that merely starts the same is refused.
    const auto keyPair = std::string (BuildSettings::reportKeyName) + "=" + BuildSettings::reportKeyValue;
    const bool accepted = body.compare (0, keyPair.size(), keyPair) == 0
                       && (body.size() == keyPair.size() || body[keyPair.size()] == '&');

    std::lock_guard<std::mutex> guard (lock);
    received.push_back ({ body, contentType, accepted });
    return accepted ? Reply { 200, "OK" } : Reply { 403, "Forbidden" };
}

bool FirmwareServiceStub::waitUnlessStopped (int delayMs)
{
    std::unique_lock<std::mutex> guard (lock);
    // Returns true when the whole delay passed and false once stop() has been called. Because the
    // predicate is checked first, a stub that is already stopped returns false at once.
    return ! stopping.wait_for (guard, std::chrono::milliseconds (delayMs), [this] { return stopped; });
}

void FirmwareServiceStub::serve (ServiceEndpoint endpoint, const std::string& target, Reply reply, httplib::Response& res)
{
    // Matching faults are copied while the lock is held, so the waits below run without it, and
    // setters and other requests keep working during a slow fault.
    std::vector<ServiceFault> active;

    {
        std::lock_guard<std::mutex> guard (lock);
        targets.push_back (target);
        std::copy_if (faults.begin(), faults.end(), std::back_inserter (active),
                      [endpoint] (const ServiceFault& f) { return hits (f, endpoint); });
    }

    // Faults apply in order, each to the reply the one before left. A slow fault followed by
    // htmlErrorPage waits and then sends 500, while silent, trickle and redirect end the handling,
    // so any fault after them has no effect.
    for (const auto& fault : active)
    {
        switch (fault.kind)
        {
            case ServiceFault::Kind::htmlErrorPage: reply = { 500, errorPage, "text/html" }; break;
            case ServiceFault::Kind::emptyBody:     reply.status = 200; reply.body.clear(); break;
            case ServiceFault::Kind::notACatalogue: reply = { 200, "Service temporarily unavailable, try later.\n" }; break;
            case ServiceFault::Kind::noLength:      reply.chunked = true; break;
            case ServiceFault::Kind::wrongPackage:
                if (! fault.body.empty())
                    reply.body = fault.body;
                else if (! reply.body.empty())
                    reply.body.back() = (char) (reply.body.back() ^ 0x55);
                break;
            case ServiceFault::Kind::slow:
                if (! waitUnlessStopped (fault.delayMs))
                    return;
                break;
            case ServiceFault::Kind::silent:
                // Handling ends after the wait, whether the full time ran out or stop() cut it
                // short.
                waitUnlessStopped (silentStallMs);
                return;
            case ServiceFault::Kind::trickle:
                // The status is set here because trickle only installs the body provider.
                res.status = reply.status;
                trickle (std::move (reply), res);
                return;
            case ServiceFault::Kind::redirect:
                res.set_redirect (fault.body, 302);
                return;
        }
    }

    res.status = reply.status;

    if (! reply.chunked)
    {
        res.set_content (reply.body, reply.contentType);
        return;
    }

    // The body goes out without a Content-Length, at most 4096 bytes per call. httplib calls the
    // provider again with the advanced offset until done() is called.
    res.set_chunked_content_provider (reply.contentType, [body = std::move (reply.body)] (size_t offset, httplib::DataSink& sink)
    {
        if (offset < body.size())
            sink.write (body.data() + offset, std::min<size_t> (4096, body.size() - offset));
        else
            sink.done();

        return true;
    });
}

void FirmwareServiceStub::trickle (Reply reply, httplib::Response& res)
{
    res.set_chunked_content_provider (reply.contentType, [this, body = std::move (reply.body)] (size_t offset, httplib::DataSink& sink)
    {
        // Each call sends one byte after the interval; returning false once stopped ends the
        // response, which frees the worker thread.
        if (! waitUnlessStopped (trickleIntervalMs))
            return false;

        if (offset < body.size())
            sink.write (body.data() + offset, 1);
        else
            sink.done();

        return true;
    });
}
} // namespace Korvane::Sim
