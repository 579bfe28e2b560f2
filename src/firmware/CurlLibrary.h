#pragma once

#include <curl/curl.h>

namespace Korvane
{
/** The libcurl calls the service exchanges make. libcurl and the thirty libraries it
    brings (TLS, LDAP, Kerberos, SSH...) are loaded at the first exchange, not when the
    tool starts: a command that never talks to the service, or the window before its
    first check, starts without them. */
struct CurlLibrary
{
    CURLcode (*globalInit) (long flags);
    CURL* (*easyInit)();
    CURLcode (*easySetopt) (CURL*, CURLoption, ...);
    CURLcode (*easyGetinfo) (CURL*, CURLINFO, ...);
    void (*easyCleanup) (CURL*);
    CURLM* (*multiInit)();
    CURLMcode (*multiAddHandle) (CURLM*, CURL*);
    CURLMcode (*multiRemoveHandle) (CURLM*, CURL*);
    CURLMcode (*multiPerform) (CURLM*, int* runningHandles);
    CURLMcode (*multiPoll) (CURLM*, struct curl_waitfd extraFds[], unsigned int extraCount, int timeoutMs, int* numFds);
    CURLMcode (*multiWakeup) (CURLM*);
    CURLMsg* (*multiInfoRead) (CURLM*, int* messagesLeft);
    CURLMcode (*multiCleanup) (CURLM*);
};

/** libcurl, loaded and initialised once (thread-safe); null when it cannot be loaded
    or lacks one of the calls, and every exchange then fails as with no connection. */
const CurlLibrary* curlLibrary();
} // namespace Korvane
