#include "firmware/ServiceRequest.h"

#include <limits>

namespace Korvane
{
namespace
{
    /** Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no
        sequence cut short. */
    bool isWellFormedUtf8 (const juce::uint8* data, size_t size)
    {
        for (size_t i = 0; i < size;)
        {
            const auto lead = data[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            size_t length;
            juce::uint32 smallest, codePoint;

            if ((lead & 0xE0) == 0xC0)      { length = 2; smallest = 0x80;    codePoint = lead & 0x1Fu; }
            else if ((lead & 0xF0) == 0xE0) { length = 3; smallest = 0x800;   codePoint = lead & 0x0Fu; }
            else if ((lead & 0xF8) == 0xF0) { length = 4; smallest = 0x10000; codePoint = lead & 0x07u; }
            else                            return false;

            if (size - i < length)
                return false;

            for (size_t k = 1; k < length; ++k)
            {
                if ((data[i + k] & 0xC0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (data[i + k] & 0x3Fu);
            }

            if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
                return false;

            i += length;
        }

        return true;
    }

    bool startsWithUtf16ByteOrderMark (const juce::MemoryBlock& bytes)
    {
        return bytes.getSize() >= 2
            && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes.getData())
                || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes.getData()));
    }
} // namespace

juce::String serviceAddress (const juce::URL& serviceBase, const juce::String& pathAndQuery)
{
    return serviceBase.toString (false) + pathAndQuery;
}

std::unique_ptr<ServiceStream> openServiceStream (const juce::URL& address, int timeLimitMs, bool postParameters,
                                                  ServiceStream::Redirects redirects)
{
    auto stream = std::make_unique<ServiceStream> (address, postParameters, timeLimitMs, redirects);
    return stream->connect() ? std::move (stream) : nullptr;
}

bool readBounded (ServiceStream& stream, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    {
        // The stream trims the block to what it wrote when it goes, so judge afterwards.
        // One byte more than allowed tells "too long" apart from "exactly the limit".
        juce::MemoryOutputStream out (bytes, false);
        out.writeFromInputStream (stream, maxBytes + 1);
    }

    if ((juce::int64) bytes.getSize() > maxBytes || stream.wasCutShort())
    {
        bytes.reset();
        return false;
    }

    return true;
}

bool readReplyText (ServiceStream& stream, juce::int64 maxBytes, juce::String& text)
{
    juce::MemoryBlock bytes;
    return readBounded (stream, maxBytes, bytes) && decodeReplyText (bytes, text);
}

bool decodeReplyText (const juce::MemoryBlock& bytes, juce::String& text)
{
    if (bytes.getSize() > (size_t) std::numeric_limits<int>::max())
        return false;

    // JUCE builds UTF-16 text character by character, which is safe; UTF-8 it copies.
    if (startsWithUtf16ByteOrderMark (bytes))
    {
        text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
        return true;
    }

    auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    if (! isWellFormedUtf8 (reinterpret_cast<const juce::uint8*> (data), size))
        return false;

    // The UTF-8 byte order mark is dropped here: createStringFromData reads one byte
    // past a reply that holds nothing else, while fromUTF8 reads only what it is given.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }

    text = juce::String::fromUTF8 (data, (int) size);
    return true;
}
} // namespace Korvane
