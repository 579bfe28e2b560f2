#include "firmware/ServiceRequest.h"

namespace Korvane
{
std::unique_ptr<juce::InputStream> openServiceStream (const juce::URL& address, bool postParameters)
{
    const auto handling = postParameters ? juce::URL::ParameterHandling::inPostData
                                         : juce::URL::ParameterHandling::inAddress;

    return address.createInputStream (juce::URL::InputStreamOptions (handling)
                                          .withConnectionTimeoutMs (5000)
                                          .withNumRedirectsToFollow (5));
}

bool readBounded (juce::InputStream& stream, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream out (bytes, true);

    // One byte more than allowed tells "too long" apart from "exactly the limit".
    out.writeFromInputStream (stream, maxBytes + 1);
    out.flush();

    if ((juce::int64) out.getDataSize() > maxBytes)
    {
        bytes.setSize (0);
        return false;
    }

    bytes.setSize (out.getDataSize());
    return true;
}

bool readReplyText (juce::InputStream& stream, juce::int64 maxBytes, juce::String& text)
{
    juce::MemoryBlock bytes;

    if (! readBounded (stream, maxBytes, bytes))
        return false;

    text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    return true;
}
} // namespace Korvane
