// Feeds arbitrary bytes to the tool version check as the service's reply, decoded as
// a fetched reply is, and compares it with a version text of the tool's own.
//
// Input: one byte giving the length of the tool's own version text, that text, then
// the reply's bytes.
#include "base/LeadingInteger.h"
#include "firmware/ToolVersion.h"
#include "firmware/ServiceRequest.h"

#include "FuzzCheck.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace
{
using namespace Korvane;

juce::String textOf (const uint8_t* data, size_t size)
{
    juce::String text;
    return decodeReplyText (juce::MemoryBlock (data, size), text) ? text : juce::String();
}

/** A UTF-8 reply that was accepted reads back as its own bytes: up to the first zero
    byte, without a leading byte order mark. */
void checkDecodedText (const uint8_t* data, size_t size, const juce::String& text)
{
    const bool utf16 = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));

    if (utf16)
        return;

    std::string expected (reinterpret_cast<const char*> (data), size);

    if (expected.compare (0, 3, "\xEF\xBB\xBF") == 0)
        expected.erase (0, 3);

    expected.resize (std::strlen (expected.c_str()));
    require (text.toStdString() == expected);
}

/** leadingInteger promises atol's reading, saturated instead of overflowing. */
void checkLeadingInteger (const juce::String& piece)
{
    const auto utf8 = piece.toStdString();

    for (auto c : utf8)
        if ((unsigned char) c >= 0x80)
            return; // the C library's white space and digits are only known for ASCII here

    auto expected = std::strtoll (utf8.c_str(), nullptr, 10);
    expected = std::max (expected, -std::numeric_limits<long long>::max());
    require (leadingInteger (piece) == (juce::int64) expected);
}

void checkOrder (const juce::String& a, const juce::String& b)
{
    const auto ab = compareVersionTexts (a, b);
    require (ab >= -1 && ab <= 1);
    require (ab == -compareVersionTexts (b, a));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1 || (size_t) data[0] > size - 1)
        return 0;

    const auto own = textOf (data + 1, data[0]);
    const auto* replyBytes = data + 1 + data[0];
    const auto replySize = size - 1 - data[0];
    juce::String reply;

    if (! decodeReplyText (juce::MemoryBlock (replyBytes, replySize), reply))
        return 0;

    checkDecodedText (replyBytes, replySize, reply);

    juce::StringArray pieces;
    pieces.addTokens (reply, ".", {});
    for (const auto& piece : pieces)
        checkLeadingInteger (piece);

    const juce::String released ("0.5.0");
    const juce::String texts[] = { own, reply, released };

    for (const auto& a : texts)
    {
        require (compareVersionTexts (a, a) == 0);
        // Missing pieces count as 0, and one more piece above 0 is newer.
        require (compareVersionTexts (a, a + ".0") == 0);
        require (compareVersionTexts (a, a + ".1") == -1);

        for (const auto& b : texts)
        {
            checkOrder (a, b);

            for (const auto& c : texts)
                if (compareVersionTexts (a, b) <= 0 && compareVersionTexts (b, c) <= 0)
                    require (compareVersionTexts (a, c) <= 0);
        }
    }

    return 0;
}
