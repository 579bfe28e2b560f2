#pragma once

// Stand-ins for what the network and an older libcurl do, linked into the service
// stall tests: they take the place of getaddrinfo and curl_easy_setopt in that program.

namespace Korvane::Test
{
/** Host names ending in this resolve to 127.0.0.1, but only after 20 s (or once
    released), as with a DNS server that does not answer. */
constexpr const char* slowLookupDomain = ".slow-lookup.test";

/** Lets every held lookup finish now, and later ones at once, until holdSlowLookups(). */
void releaseSlowLookups();
void holdSlowLookups();

/** Makes curl_easy_setopt answer CURLE_UNKNOWN_OPTION for this option, as a libcurl
    too old for it does; 0 refuses none. */
void refuseCurlOption (int option);
} // namespace Korvane::Test
