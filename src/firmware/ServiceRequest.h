#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Korvane
{
/** An address of the service: its base address followed by a path and query. */
juce::String serviceAddress (const juce::URL& serviceBase, const juce::String& pathAndQuery);

/** The one way the tool talks to the firmware service: parameters in the address
    (GET) or in the body as a form (POST), 5000 ms connection time-out, at most 5
    redirects. The HTTP status is never looked at, only the body. nullptr when no
    connection could be made. */
std::unique_ptr<juce::InputStream> openServiceStream (const juce::URL& address, bool postParameters = false);

/** Reads at most maxBytes from the stream into `bytes`. False when the stream holds
    more than that: a reply that large cannot be what the service sends, and reading
    it whole would let a broken server fill the memory. */
bool readBounded (juce::InputStream& stream, juce::int64 maxBytes, juce::MemoryBlock& bytes);

/** Turns reply bytes into text as InputStream::readEntireStreamAsString does (UTF-16
    with a byte order mark, otherwise UTF-8), but refuses bytes that are not well-formed
    UTF-8: juce::String takes overlong and over-long sequences as they come and later
    copies them into buffers sized for their decoded form, past the buffer's end. */
bool decodeReplyText (const juce::MemoryBlock& bytes, juce::String& text);

/** Reads the whole reply as text with decodeReplyText; false when it is longer than
    maxBytes or not well-formed. */
bool readReplyText (juce::InputStream& stream, juce::int64 maxBytes, juce::String& text);
} // namespace Korvane
