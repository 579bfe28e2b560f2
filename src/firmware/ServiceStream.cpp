/*
 * Runs one HTTP or HTTPS exchange through libcurl's multi interface on the reading thread and
 * serves its body as a juce::InputStream. The constructor sets every option and registers the
 * multi handle in a process-wide registry. connect() adds the easy handle and turns the transfer
 * until the first body bytes arrive or the transfer ends; read() turns it again whenever its
 * buffer is drained. Each turn first checks the shared cancelled flag and the deadline, and
 * cancelServiceRequests() wakes every registered transfer so that it sees the flag. Received bytes
 * collect in `pending` and are consumed from pendingStart; fail() marks the exchange both finished
 * and cut short.
 */
#include "firmware/ServiceStream.h"

#include "firmware/CurlLibrary.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace Korvane
{
namespace
{
    /** The exchanges in flight, so that a quit can wake each one from its wait. */
    struct InFlight
    {
        // Guards both the set and the flag: streams insert and erase from their own threads while
        // cancelServiceRequests walks the set.
        std::mutex lock;
        std::set<CURLM*> transfers;
        bool cancelled = false;
    };

    InFlight& inFlight()
    {
        static InFlight registry;
        return registry;
    }

    bool isCancelled()
    {
        auto& registry = inFlight();
        const std::lock_guard<std::mutex> guard (registry.lock);
        return registry.cancelled;
    }

    /** The parameters as a form body, name=value pairs escaped as in an address. */
    juce::String formBody (const juce::URL& address)
    {
        const auto& names = address.getParameterNames();
        const auto& values = address.getParameterValues();
        juce::String body;

        // A parameter with an empty value is written as its name alone. For example, names a and b
        // with values "1" and "" give "a=1&b".
        for (int i = 0; i < names.size(); ++i)
        {
            if (i > 0)
                body << '&';

            body << juce::URL::addEscapeChars (names[i], true);

            if (values[i].isNotEmpty())
                body << '=' << juce::URL::addEscapeChars (values[i], true);
        }

        return body;
    }

    CURL* asEasy (void* handle) { return static_cast<CURL*> (handle); }
    CURLM* asMulti (void* handle) { return static_cast<CURLM*> (handle); }

    // The longest single wait for the socket: curl's own timers need a turn now and then.
    constexpr int longestPollMs = 1000;
} // namespace

ServiceStream::ServiceStream (const juce::URL& address, bool postParameters, int timeLimitMs, Redirects redirects)
    : deadline (std::chrono::steady_clock::now() + std::chrono::milliseconds (timeLimitMs))
{
    curl = curlLibrary();

    if (curl == nullptr)
    {
        fail();
        return;
    }

    easy = curl->easyInit();
    multi = curl->multiInit();

    // A failed setup is never registered, so cancellation does not need it. connect() then returns
    // false at once, because fail() set finished and cutShort.
    if (easy == nullptr || multi == nullptr || ! setOptions (address, postParameters, redirects))
    {
        fail();
        return;
    }

    auto& registry = inFlight();
    const std::lock_guard<std::mutex> guard (registry.lock);
    registry.transfers.insert (asMulti (multi));
}

bool ServiceStream::setOptions (const juce::URL& address, bool postParameters, Redirects redirects)
{
    auto* e = asEasy (easy);
    const bool follow = redirects == Redirects::follow;
    bool allSet = true;

    // Each result is folded into allSet, so one refused option fails the whole setup, yet the
    // options after it are still set.
    const auto set = [this, e, &allSet] (CURLoption option, auto value)
    {
        allSet = curl->easySetopt (e, option, value) == CURLE_OK && allSet;
    };

    // For a POST the parameters are left out of the address, since formBody puts them in the body.
    set (CURLOPT_URL, address.toString (! postParameters).toRawUTF8());
    set (CURLOPT_NOSIGNAL, 1L);
    // A name lookup that hangs (a dead DNS server) runs on a thread of libcurl's own;
    // without this, ending the exchange waits for that lookup, past every deadline and quit.
    set (CURLOPT_QUICK_EXIT, 1L);
    set (CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    set (CURLOPT_PROTOCOLS_STR, "http,https");
    set (CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);

    if (follow)
    {
        set (CURLOPT_MAXREDIRS, 5L);
        set (CURLOPT_REDIR_PROTOCOLS_STR, allowedRedirectProtocols (address));
    }

    // curl hands `this` back as receive's last argument, so the callback can reach this stream's
    // buffer.
    set (CURLOPT_WRITEFUNCTION, &ServiceStream::receive);
    set (CURLOPT_WRITEDATA, this);

    if (postParameters)
        set (CURLOPT_COPYPOSTFIELDS, formBody (address).toRawUTF8());

    return allSet;
}

ServiceStream::~ServiceStream()
{
    if (multi != nullptr)
    {
        auto& registry = inFlight();
        const std::lock_guard<std::mutex> guard (registry.lock);
        registry.transfers.erase (asMulti (multi));
    }

    // The easy handle is detached from the multi handle before either is cleaned up, and only if
    // it was ever added.
    if (started)
        curl->multiRemoveHandle (asMulti (multi), asEasy (easy));

    if (easy != nullptr)
        curl->easyCleanup (asEasy (easy));

    if (multi != nullptr)
        curl->multiCleanup (asMulti (multi));
}

bool ServiceStream::connect()
{
    if (! finished && ! started)
    {
        started = curl->multiAddHandle (asMulti (multi), asEasy (easy)) == CURLM_OK;

        if (! started)
            fail();
    }

    // Turns the transfer until at least one unread byte is pending or step reports that nothing
    // more will arrive.
    while (pending.size() == pendingStart && step())
    {
    }

    // A reply that ended cleanly without a body is still a reply: an empty one.
    return pending.size() > pendingStart || (finished && ! cutShort);
}

juce::int64 ServiceStream::getTotalLength()
{
    curl_off_t length = -1;

    // Returns -1 when libcurl is absent, when the query fails, or when curl itself reports the
    // length as unknown (-1).
    if (easy == nullptr || curl->easyGetinfo (asEasy (easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;

    return length;
}

bool ServiceStream::isExhausted()
{
    // A drained buffer alone is not the end: the transfer must also have finished.
    return pending.size() == pendingStart && finished;
}

int ServiceStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0)
        return 0;

    while (pending.size() == pendingStart && step())
    {
    }

    // For example, with 10 bytes pending, pendingStart at 4 and maxBytesToRead 3, this copies 3
    // bytes and moves pendingStart to 7.
    const auto count = std::min ((size_t) maxBytesToRead, pending.size() - pendingStart);

    // At the end nothing is pending, and an empty buffer has no data pointer to copy from.
    if (count == 0)
        return 0;

    std::memcpy (destBuffer, pending.data() + pendingStart, count);
    pendingStart += count;
    position += (juce::int64) count;

    // Once every byte has been handed out, the buffer is emptied, so it holds only unread data
    // rather than the whole body.
    if (pendingStart == pending.size())
    {
        pending.clear();
        pendingStart = 0;
    }

    return (int) count;
}

size_t ServiceStream::receive (char* data, size_t size, size_t count, void* self)
{
    auto& stream = *static_cast<ServiceStream*> (self);
    const auto bytes = size * count;
    // Returning the full count tells curl that every byte was taken; any smaller count would make
    // curl abort the transfer.
    stream.pending.insert (stream.pending.end(), data, data + bytes);
    return bytes;
}

bool ServiceStream::step()
{
    if (finished)
        return false;

    // Checked before every turn, so a cancellation or a passed deadline ends the exchange even
    // while data is still arriving.
    if (isCancelled() || millisecondsLeft() <= 0)
    {
        fail();
        return false;
    }

    int running = 0;
    curl->multiPerform (asMulti (multi), &running);
    collectResult();

    // No wait after a turn that delivered bytes or ended the transfer. It returns true while bytes
    // remain unread or the transfer is still running.
    if (finished || pending.size() > pendingStart)
        return ! finished || pending.size() > pendingStart;

    // Wakes early for data, for curl's timers, or for cancelServiceRequests().
    curl->multiPoll (asMulti (multi), nullptr, 0, std::min (millisecondsLeft(), longestPollMs), nullptr);
    return true;
}

void ServiceStream::collectResult()
{
    int left = 0;

    while (auto* info = curl->multiInfoRead (asMulti (multi), &left))
    {
        // Only completion messages matter. A transfer that ended with any curl error is treated as
        // cut short, not as a finished reply.
        if (info->msg == CURLMSG_DONE)
        {
            if (info->data.result == CURLE_OK)
                finished = true;
            else
                fail();
        }
    }
}

void ServiceStream::fail()
{
    finished = true;
    cutShort = true;
}

int ServiceStream::millisecondsLeft() const
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
    // Clamped at 0, so a deadline already passed reads as 0 and never as a negative wait.
    return (int) std::max<std::chrono::milliseconds::rep> (0, left.count());
}

const char* allowedRedirectProtocols (const juce::URL& address)
{
    return address.getScheme().equalsIgnoreCase ("https") ? "https" : "http,https";
}

void cancelServiceRequests()
{
    auto& registry = inFlight();
    const std::lock_guard<std::mutex> guard (registry.lock);
    // A stream created after this walk is not woken here, but it sees the flag on its first step
    // and fails then.
    registry.cancelled = true;

    for (auto* transfer : registry.transfers)
        curlLibrary()->multiWakeup (transfer); // a transfer exists only where libcurl loaded
}

void allowServiceRequests()
{
    auto& registry = inFlight();
    const std::lock_guard<std::mutex> guard (registry.lock);
    // Clears only the flag; exchanges that already failed stay failed.
    registry.cancelled = false;
}
} // namespace Korvane
