#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib
{
class Server;
struct Response;
} // namespace httplib

namespace Korvane::Sim
{
/** Which of the service's four requests a fault hits. */
enum class ServiceEndpoint
{
    any,
    catalogue,   // GET ?deviceid=N
    package,     // GET [beta/|alpha/]firmware-<key>-<version>.fw
    toolVersion, // GET versionchecker.php?software=2
    report       // POST stats.php
};

/** One way for the service to misbehave, as a small rule. Every matching rule applies,
    in the order added. */
struct ServiceFault
{
    enum class Kind
    {
        htmlErrorPage, // status 500 with an HTML page
        emptyBody,     // status 200, nothing in the body
        notACatalogue, // status 200, some other text
        noLength,      // the right body, sent chunked without a Content-Length
        wrongPackage,  // a package that is not the one listed (`body`, or the listed one with a byte changed)
        slow,          // the answer waits `delayMs` first
        silent,        // the connection is accepted and nothing is ever sent (until the stub stops)
        trickle,       // the reply's body goes out one byte every 2 s
        redirect       // status 302 to the address in `body`
    };

    ServiceEndpoint endpoint = ServiceEndpoint::any;
    Kind kind = Kind::slow;
    int delayMs = 0;
    std::string body;
};

/** A stand-in for the maker's firmware service: a real HTTP/1.1 server on 127.0.0.1
    with a port of its own, running on its own thread from construction until it is
    stopped or destroyed. It lists and serves the packages it was given, answers the
    tool version question and keeps every usage report it receives. */
class FirmwareServiceStub
{
public:
    /** Starts serving at once. */
    FirmwareServiceStub();
    ~FirmwareServiceStub();

    /** "http://127.0.0.1:<port>/": the base address the tool is handed. */
    juce::URL baseUrl() const;
    int port() const { return boundPort; }

    /** Closes the port; later requests find nobody listening. */
    void stop();

    //==============================================================================
    /** Serves a package at its download address and lists it, with its digest, in
        the catalogue of its model (in the order published). */
    void publish (int modelType, const juce::String& versionText, const juce::MemoryBlock& package);

    /** Builds a valid package of `pages` pages (4 onward) for a model and version and
        publishes it; what the simulator edition lists for its virtual device. */
    void publishSample (int modelType, const juce::String& versionText, int pages = 8);

    /** Replaces the generated catalogue of a device id with this exact body. */
    void setCatalogueBody (int deviceId, const std::string& body);

    /** Serves bytes at a path (no leading "/"), e.g. "beta/firmware-pendel2-5.6-beta.fw". */
    void setFile (const std::string& path, const juce::MemoryBlock& bytes);

    /** The body of versionchecker.php?software=2 ("0.5.0" until set). */
    void setToolVersionReply (const std::string& body);

    void addFault (ServiceFault fault);
    void clearFaults();

    //==============================================================================
    struct Report
    {
        std::string body;
        std::string contentType;
        bool accepted = false; // it opened with the build's key pair
    };

    /** Every stats.php POST so far, in arrival order. */
    std::vector<Report> reports() const;

    /** The path and query of every request so far, e.g. "/?deviceid=16". */
    std::vector<std::string> requests() const;

private:
    struct Reply
    {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain";
        bool chunked = false;
    };

    void serve (ServiceEndpoint endpoint, const std::string& target, Reply reply, httplib::Response& response);
    Reply catalogueReply (int deviceId) const;
    std::string currentToolVersionReply() const;
    Reply fileReply (const std::string& path) const;
    Reply reportReply (const std::string& body, const std::string& contentType);
    bool waitUnlessStopped (int delayMs);
    void trickle (Reply reply, httplib::Response& response);

    std::unique_ptr<httplib::Server> server;
    std::thread serverThread;
    int boundPort = 0;

    mutable std::mutex lock;
    std::condition_variable stopping;
    bool stopped = false;
    std::map<int, std::vector<std::pair<std::string, std::string>>> listed; // model -> (version, digest)
    std::map<int, std::string> catalogueOverrides;
    std::map<std::string, std::string> files;
    std::string toolVersionReply { "0.5.0" };
    std::vector<ServiceFault> faults;
    std::vector<Report> received;
    std::vector<std::string> targets;
};
} // namespace Korvane::Sim
