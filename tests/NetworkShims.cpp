// Defined in the test program, these take the place of the C library's getaddrinfo (for
// libcurl's resolver thread) and of libcurl's curl_easy_setopt; each passes everything
// else on to the real one.
#include "NetworkShims.h"

#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <netdb.h>

namespace Korvane::Test
{
namespace
{
    struct SlowLookups
    {
        std::mutex lock;
        std::condition_variable released;
        bool holding = true;
    };

    // Never destroyed: a lookup may still be held when the program ends.
    SlowLookups& slowLookups()
    {
        static auto* lookups = new SlowLookups();
        return *lookups;
    }

    std::atomic<int> refusedOption { 0 };

    bool isSlowName (const char* node)
    {
        const auto length = std::strlen (node), suffix = std::strlen (slowLookupDomain);
        return length > suffix && std::strcmp (node + length - suffix, slowLookupDomain) == 0;
    }
} // namespace

void releaseSlowLookups()
{
    auto& lookups = slowLookups();
    {
        const std::lock_guard<std::mutex> guard (lookups.lock);
        lookups.holding = false;
    }
    lookups.released.notify_all();
}

void holdSlowLookups()
{
    auto& lookups = slowLookups();
    const std::lock_guard<std::mutex> guard (lookups.lock);
    lookups.holding = true;
}

void refuseCurlOption (int option) { refusedOption = option; }
} // namespace Korvane::Test

extern "C" int getaddrinfo (const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result)
{
    using Function = int (*) (const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto real = reinterpret_cast<Function> (dlsym (RTLD_NEXT, "getaddrinfo"));

    if (node != nullptr && Korvane::Test::isSlowName (node))
    {
        auto& lookups = Korvane::Test::slowLookups();
        std::unique_lock<std::mutex> guard (lookups.lock);
        lookups.released.wait_for (guard, std::chrono::seconds (20), [&lookups] { return ! lookups.holding; });
        node = "127.0.0.1";
    }

    return real (node, service, hints, result);
}

// Every option's value is one integer or pointer, passed the same way on x86-64.
extern "C" CURLcode curl_easy_setopt (CURL* handle, CURLoption option, ...)
{
    using Function = CURLcode (*) (CURL*, CURLoption, ...);
    static const auto real = reinterpret_cast<Function> (dlsym (RTLD_NEXT, "curl_easy_setopt"));

    va_list arguments;
    va_start (arguments, option);
    auto* value = va_arg (arguments, void*);
    va_end (arguments);

    if ((int) option == Korvane::Test::refusedOption.load())
        return CURLE_UNKNOWN_OPTION;

    return real (handle, option, value);
}
