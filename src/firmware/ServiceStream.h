#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <vector>

namespace Korvane
{
struct CurlLibrary;

/** One exchange with the firmware service, read as a stream. The exchange as a whole,
    from connecting to its last byte, ends by a deadline, and cancelServiceRequests()
    ends it at once from any thread: a server that accepts and then stalls can neither
    hold the window nor keep the process alive after quit.

    libcurl's multi interface drives the transfer on the reading thread; a stream is
    used by one thread at a time. */
class ServiceStream final : public juce::InputStream
{
public:
    /** Whether a redirect is followed: the usage report follows none, so that its key
        goes nowhere but to the address it was built for. */
    enum class Redirects { follow, refuse };

    /** Prepares the exchange; nothing is sent before connect(). Parameters go in the
        address (GET) or, as a form, in the body (POST). 5000 ms to connect, http and
        https only, at most 5 redirects, and from https only to https. When libcurl
        refuses one of these limits, the exchange fails rather than run without it. */
    ServiceStream (const juce::URL& address, bool postParameters, int timeLimitMs,
                   Redirects redirects = Redirects::follow);
    ~ServiceStream() override;

    /** Waits for the reply to begin: its first body byte, or its end. False when no
        reply came: no connection, an error, the time limit or a cancellation. */
    bool connect();

    /** True once the body was cut short by the time limit, a cancellation or a broken
        connection: what was read is not the whole reply. */
    bool wasCutShort() const { return cutShort; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override { return newPosition == position; }

private:
    static size_t receive (char* data, size_t size, size_t count, void* self);
    /** Sets every option of the exchange; false when libcurl refused one. */
    bool setOptions (const juce::URL& address, bool postParameters, Redirects redirects);
    /** One turn of the transfer: lets curl work, or waits for the socket until the
        deadline. False once nothing more will arrive. */
    bool step();
    void collectResult();
    /** Ends the exchange as cut short. */
    void fail();
    int millisecondsLeft() const;

    const CurlLibrary* curl = nullptr; // null: libcurl could not be loaded
    void* easy = nullptr;  // CURL*
    void* multi = nullptr; // CURLM*
    std::vector<char> pending;
    size_t pendingStart = 0;
    juce::int64 position = 0;
    std::chrono::steady_clock::time_point deadline;
    bool started = false, finished = false, cutShort = false;

    JUCE_DECLARE_NON_COPYABLE (ServiceStream)
};

/** The protocols a redirect may lead to: a request made over https never continues in
    clear, whatever the server answers; a plain http request (the loopback service of
    the tests and the simulator) may go either way. */
const char* allowedRedirectProtocols (const juce::URL& address);

/** Ends every exchange in flight at once and makes later ones fail at once, from any
    thread: what quitting does, so that no request outlives the window. */
void cancelServiceRequests();

/** Lets exchanges run again after cancelServiceRequests() (a test's next case). */
void allowServiceRequests();
} // namespace Korvane
