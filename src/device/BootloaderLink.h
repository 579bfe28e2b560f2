#pragma once

#include "device/LinkResult.h"
#include "device/UsbLink.h"

namespace Korvane
{
/** The device's bootloader interface (interface 0, endpoints 0x01/0x81, configuration 1).
    Requests are frames A5, command, 5A, command XOR FF, then the payload; every
    request is answered by one 32-bit word. The link remembers the last command and
    reply for the support information shown to the user. */
class BootloaderLink : public UsbLink
{
public:
    explicit BootloaderLink (UsbBackend& backend);

    /** Makes sure the link is open and the bootloader answers the model query. */
    LinkResult reconnect();

    LinkResult exchangeCommand (int command, juce::uint32& reply);
    /** Accepts a reply only if its upper half is the complement of its lower half. */
    LinkResult queryValue (int command, juce::uint16& value);
    LinkResult exchangeValue (int command, juce::uint32 value, juce::uint32& reply);
    LinkResult exchangeInitVector (const juce::uint32* words4, juce::uint32& reply);
    /** Command 0x81 carries words[0] only; every other command carries words[0..14]. */
    LinkResult exchangeChunk (int command, const juce::uint32* words15, juce::uint32& reply);

    /** " E=...", " C=0x..", " R=0x.." for the parts that are known. */
    juce::String supportInfo() const;

    juce::uint32 getLastReply() const { return lastReply; }
    bool isReplyValid() const { return replyValid; }
    int getLastCommand() const { return lastCommand; }

private:
    /** Sends a request whose header is already in place and reads the 4-byte reply. */
    LinkResult framedExchange (int command, juce::uint8* request, int length, juce::uint32& reply);
    LinkResult resultOf (int code) const;

    juce::uint32 lastReply = 0;
    bool replyValid = false;
    int lastCommand = 0;
};
} // namespace Korvane
