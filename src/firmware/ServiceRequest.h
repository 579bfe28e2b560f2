#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Korvane
{
/** The one way the tool talks to the firmware service: parameters in the address
    (GET) or in the body as a form (POST), 5000 ms connection time-out, at most 5
    redirects. The HTTP status is never looked at, only the body. nullptr when no
    connection could be made. */
std::unique_ptr<juce::InputStream> openServiceStream (const juce::URL& address, bool postParameters = false);

/** Reads at most maxBytes from the stream into `bytes`. False when the stream holds
    more than that: a reply that large cannot be what the service sends, and reading
    it whole would let a broken server fill the memory. */
bool readBounded (juce::InputStream& stream, juce::int64 maxBytes, juce::MemoryBlock& bytes);

/** Reads the whole reply as text (decoded like InputStream::readEntireStreamAsString);
    false when it is longer than maxBytes. */
bool readReplyText (juce::InputStream& stream, juce::int64 maxBytes, juce::String& text);
} // namespace Korvane
