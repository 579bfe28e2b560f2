/*
 * Implements the bootloader link's framed request and reply on top of UsbLink. Each public
 * exchange fills a zeroed buffer with its payload, and framedExchange then writes the four-byte
 * header, checks readiness, drains stale replies, sends the request and reads one little-endian
 * 32-bit reply word. Before anything is sent, framedExchange resets lastCommand, lastReply and
 * replyValid, so supportInfo never pairs a command with an earlier reply. reconnect keeps an open
 * link only if it still answers the model query, and otherwise opens the link again.
 */
#include "device/BootloaderLink.h"

#include "base/Crc32Words.h"

namespace Korvane
{
namespace
{
    // Size of exchangeChunk's buffer: 4 header bytes plus 15 words of 4 bytes is exactly 64.
    constexpr int maxRequestBytes = 64;

    void writeHeader (juce::uint8* request, int command)
    {
        request[0] = 0xA5;
        request[1] = (juce::uint8) command;
        request[2] = 0x5A;
        // The command byte and its complement follow the fixed bytes: for example, command 0x10
        // gives A5 10 5A EF.
        request[3] = (juce::uint8) (command ^ 0xFF);
    }
} // namespace

BootloaderLink::BootloaderLink (UsbBackend& backend) : UsbLink (backend, 0, 0x01, 0x81) {}

LinkResult BootloaderLink::resultOf (int code) const
{
    switch (code)
    {
        case usbSuccess:       return LinkResult::Ok;
        case usbErrorNoDevice: return LinkResult::NotConnected;
        case usbErrorTimeout:  return LinkResult::Timeout;
        default:               return LinkResult::Failed;
    }
}

LinkResult BootloaderLink::framedExchange (int command, juce::uint8* request, int length, juce::uint32& reply)
{
    // The support information must never pair this command with an older reply.
    reply = 0;
    lastCommand = command;
    replyValid = false;
    lastReply = 0;
    writeHeader (request, command);

    // Maps checkReady's states to link results; any state other than initFailed or notConnected
    // counts as ready.
    const auto readiness = [this]
    {
        switch (checkReady())
        {
            case Readiness::initFailed:   return LinkResult::Failed;
            case Readiness::notConnected: return LinkResult::NotConnected;
            case Readiness::ready:
            default:                      return LinkResult::Ok;
        }
    };

    if (auto r = readiness(); r != LinkResult::Ok)
        return r;

    // Stale replies are drained before the send so that the word read below answers this request.
    drainStaleReplies();

    if (auto r = resultOf (transfer (endpointOut, request, length)); r != LinkResult::Ok)
        return r;

    // Readiness is checked again between the send and the read, so the reply is only read from a
    // link that is still ready.
    if (auto r = readiness(); r != LinkResult::Ok)
        return r;

    juce::uint8 replyBytes[4] {};
    const auto code = transfer (endpointIn, replyBytes, 4);

    // Only whole replies count; a short one leaves lastReply at 0 (it is Failed anyway).
    if (code == usbSuccess)
        lastReply = readLE32 (replyBytes);

    if (auto r = resultOf (code); r != LinkResult::Ok)
        return r;

    replyValid = true;
    reply = lastReply;
    return LinkResult::Ok;
}

LinkResult BootloaderLink::exchangeCommand (int command, juce::uint32& reply)
{
    juce::uint8 request[4] {};
    return framedExchange (command, request, 4, reply);
}

LinkResult BootloaderLink::queryValue (int command, juce::uint16& value)
{
    juce::uint8 request[4] {};
    juce::uint32 word = 0;
    const auto result = framedExchange (command, request, 4, word);

    if (result != LinkResult::Ok)
        return result;

    // The upper half must be the bitwise complement of the lower half: 0xFFFE0001 passes as value
    // 1, while a mismatch is noted and reported as BadReply.
    if ((word & 0xFFFFu) != ((~word >> 16) & 0xFFFFu))
    {
        noteUnexpectedReply();
        return LinkResult::BadReply;
    }

    value = (juce::uint16) (word & 0xFFFFu);
    return LinkResult::Ok;
}

LinkResult BootloaderLink::exchangeValue (int command, juce::uint32 value, juce::uint32& reply)
{
    juce::uint8 request[12] {};
    // The payload is the value followed by its complement, which makes a 12-byte request.
    writeLE32 (request + 4, value);
    writeLE32 (request + 8, ~value);
    return framedExchange (command, request, 12, reply);
}

LinkResult BootloaderLink::exchangeInitVector (const juce::uint32* words4, juce::uint32& reply)
{
    juce::uint8 request[36] {};

    // The four words fill bytes 4 to 19 and their complements fill bytes 20 to 35, for 36 bytes in
    // all.
    for (int i = 0; i < 4; ++i)
    {
        writeLE32 (request + 4 + 4 * i, words4[i]);
        writeLE32 (request + 20 + 4 * i, ~words4[i]);
    }

    return framedExchange (0x38, request, 36, reply);
}

LinkResult BootloaderLink::exchangeChunk (int command, const juce::uint32* words15, juce::uint32& reply)
{
    juce::uint8 request[maxRequestBytes] {};
    // Command 0x81 sends one word, an 8-byte request; any other command sends 15 words, a 64-byte
    // request.
    const int wordCount = command == 0x81 ? 1 : 15;

    for (int i = 0; i < wordCount; ++i)
        writeLE32 (request + 4 + 4 * i, words15[i]);

    return framedExchange (command, request, 4 + 4 * wordCount, reply);
}

LinkResult BootloaderLink::reconnect()
{
    if (initFailed)
        return LinkResult::Failed;

    // An open link is rescanned and must still answer model query 0x10; if it does not, it is
    // marked closed and opened again below.
    if (connected)
    {
        rescan();
        juce::uint16 model = 0;

        if (queryValue (0x10, model) == LinkResult::Ok)
            return LinkResult::Ok;

        connected = false;
    }

    const auto result = open();

    if (result == usbErrorNoDevice)
        return LinkResult::NotConnected;

    // Any nonzero open result other than no-device is reported as Failed.
    if (result != 0)
        return LinkResult::Failed;

    connected = true;
    return LinkResult::Ok;
}

juce::String BootloaderLink::supportInfo() const
{
    juce::String info;

    if (lastResult != 0)
        info << " E=" << (lastResult >= -12 && lastResult <= -1 ? usbErrorText (lastResult) : juce::String ("Other error"));

    if (lastCommand != 0)
        info << " C=0x" << juce::String::toHexString (lastCommand);

    // The reply appears only when the last exchange completed, so a failed exchange shows its
    // command without a reply.
    if (replyValid)
        info << " R=0x" << juce::String::toHexString ((juce::int64) lastReply);

    return info;
}
} // namespace Korvane
