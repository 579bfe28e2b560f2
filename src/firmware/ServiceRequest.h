#pragma once

#include "firmware/ServiceStream.h"

#include <memory>

namespace Korvane
{
/** An address of the service: its base address followed by a path and query. */
juce::String serviceAddress (const juce::URL& serviceBase, const juce::String& pathAndQuery);

/** How long one exchange may take in all, from connecting to its last byte. The
    firmware list, the tool version and the usage report are a few hundred bytes; a
    package is a few hundred kilobytes. A server slower than this has stalled, and the
    exchange fails with the message of a service that cannot be reached. */
constexpr int shortExchangeLimitMs = 12000;
constexpr int packageExchangeLimitMs = 55000;

/** The one way the tool talks to the firmware service: parameters in the address
    (GET) or in the body as a form (POST), 5000 ms connection time-out, at most 5
    redirects (never from https to http), the whole exchange within timeLimitMs. The
    HTTP status is never looked at, only the body. nullptr when no reply came. */
std::unique_ptr<ServiceStream> openServiceStream (const juce::URL& address, int timeLimitMs,
                                                  bool postParameters = false,
                                                  ServiceStream::Redirects redirects = ServiceStream::Redirects::follow);

/** Reads at most maxBytes from the stream into `bytes`. False when the stream holds
    more than that (a reply that large cannot be what the service sends, and reading
    it whole would let a broken server fill the memory) or when it was cut short. */
bool readBounded (ServiceStream& stream, juce::int64 maxBytes, juce::MemoryBlock& bytes);

/** Turns reply bytes into text as InputStream::readEntireStreamAsString does (UTF-16
    with a byte order mark, otherwise UTF-8), but refuses bytes that are not well-formed
    UTF-8: juce::String takes overlong and over-long sequences as they come and later
    copies them into buffers sized for their decoded form, past the buffer's end. */
bool decodeReplyText (const juce::MemoryBlock& bytes, juce::String& text);

/** Reads the whole reply as text with decodeReplyText; false when it is longer than
    maxBytes, cut short or not well-formed. */
bool readReplyText (ServiceStream& stream, juce::int64 maxBytes, juce::String& text);
} // namespace Korvane
