// The virtual device's side of bulk transfers: requests in, replies out, faults applied.
#include "VirtualMetronome.h"

#include "base/Crc32Words.h"

namespace Korvane::Sim
{
namespace
{
    constexpr juce::uint32 badRequestWord = 0xFFFFFFFF;

    std::vector<juce::uint8> wordReply (juce::uint32 word)
    {
        std::vector<juce::uint8> reply (4);
        writeLE32 (reply.data(), word);
        return reply;
    }
} // namespace

void VirtualMetronome::identifyRequest (const juce::uint8* data, int length, int& command, int& argument) const
{
    // -1 marks a field the request was too short to hold.
    command = -1;
    argument = -1;

    if (state.bootloaderMode)
    {
        if (length >= 2)
            command = data[1];

        // In bootloader mode, byte 1 is the command and bytes 4–7 hold the argument, with the top
        // bit cleared so the int stays non-negative.
        if (length >= 8)
            argument = (int) (readLE32 (data + 4) & 0x7FFFFFFF);
    }
    else if (length >= 4)
    {
        const auto word = readLE32 (data);
        // In normal mode, the first word 0x00000340 gives command 0x40 and argument 3.
        command = (int) (word & 0xFF);
        argument = (int) (word >> 8);
    }
}

int VirtualMetronome::admitTransfer (juce::uint8 endpoint, juce::uint8 vendorEndpoint)
{
    // settle() runs first, so a device can drop off or come back before the attached check.
    settle();

    if (! attached)
        return usbErrorNoDevice;

    // Counts every transfer that reaches an attached device, including ones refused for a wrong
    // endpoint, and each one pays the latency.
    ++state.transferCount;
    spendTransferLatency();
    return endpoint == vendorEndpoint ? usbSuccess : usbErrorPipe;
}

// A spin, not a sleep: a sleep of 100 us takes about twice that here (timer slack),
// and the figure would then measure the kernel rather than the tool.
void VirtualMetronome::spendTransferLatency() const
{
    if (state.transferLatencyUs <= 0)
        return;

    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (state.transferLatencyUs);

    while (std::chrono::steady_clock::now() < until)
    {
    }
}

int VirtualMetronome::usbWrite (juce::uint8 endpoint, const juce::uint8* data, int length, int& transferred)
{
    std::lock_guard<std::mutex> guard (lock);
    transferred = 0;

    if (const auto refused = admitTransfer (endpoint, vendorEndpointOut()); refused != usbSuccess)
        return refused;

    int command = -1, argument = -1;
    identifyRequest (data, length, command, argument);

    // A reply the tool has not read stays in the endpoint, behind any that came late.
    if (pendingReply.has_value())
        lateReplies.push_back (std::move (*pendingReply));

    pendingReply.reset();
    pendingCommand = command;
    pendingArgument = argument;

    // Faults are matched on the decoded command and argument; the fields are stored first so the
    // reply stage can match the same request.
    const auto* fault = faults.fire (FaultRule::Stage::request, command, argument);
    const auto is = [fault] (FaultRule::Kind k) { return fault != nullptr && fault->kind == k; };

    if (is (FaultRule::Kind::timeout))
        return usbErrorTimeout;

    if (is (FaultRule::Kind::vanish))
    {
        leaveBus();
        returnAt.reset();
        return usbErrorNoDevice;
    }

    if (is (FaultRule::Kind::shortTransfer))
    {
        // Reports one byte short and does not record the request, so no reply is produced.
        transferred = juce::jmax (0, length - 1);
        return usbSuccess;
    }

    transferred = length;
    // From here on, the request counts as received and is logged whole.
    state.requests.emplace_back (data, data + length);

    if (is (FaultRule::Kind::noReply))
        return usbSuccess;

    if (is (FaultRule::Kind::wrongReply))
    {
        pendingReply = wordReply (fault->word);
        return usbSuccess;
    }

    const bool forceCrcError = is (FaultRule::Kind::crcMismatch);
    pendingReply = state.bootloaderMode ? wordReply (handleBootloaderRequest (data, length, forceCrcError))
                                        : handleNormalRequest (data, length, forceCrcError);
    return usbSuccess;
}

int VirtualMetronome::usbRead (juce::uint8 endpoint, juce::uint8* data, int length, int& transferred)
{
    std::lock_guard<std::mutex> guard (lock);
    transferred = 0;

    if (const auto refused = admitTransfer (endpoint, vendorEndpointIn()); refused != usbSuccess)
        return refused;

    // A reply that came after its time-out is what the endpoint holds first.
    if (! lateReplies.empty())
    {
        // Late replies come out first in arrival order, even ahead of the current pendingReply,
        // which stays queued.
        const auto late = std::move (lateReplies.front());
        lateReplies.pop_front();
        transferred = juce::jmin (length, (int) late.size());
        std::copy (late.begin(), late.begin() + transferred, data);
        return (int) late.size() > length ? usbErrorOverflow : usbSuccess;
    }

    if (! pendingReply.has_value())
        return usbErrorTimeout; // nothing to say: the tool waits in vain

    auto reply = std::move (*pendingReply);
    pendingReply.reset();

    // Uses the command stored by the last write, so a reply fault targets the request that
    // produced the reply.
    const auto* fault = faults.fire (FaultRule::Stage::reply, pendingCommand, pendingArgument);
    const auto restart = restartAfterReply;
    // Any restart is taken and cleared now, so it happens at most once even if this read fails.
    restartAfterReply.reset();

    const auto finish = [this, restart] (int code)
    {
        // The device acts on a restart command whether or not its answer arrived.
        if (restart.has_value())
            restartInto (*restart);

        return code;
    };

    if (fault != nullptr)
    {
        switch (fault->kind)
        {
            case FaultRule::Kind::timeout:
            case FaultRule::Kind::noReply:
                return finish (usbErrorTimeout);
            case FaultRule::Kind::lateReply:
                lateReplies.push_back (std::move (reply));
                return finish (usbErrorTimeout);
            case FaultRule::Kind::vanish:
                leaveBus();
                returnAt.reset();
                // Returns directly, so a pending restart is not carried out when the device leaves
                // the bus.
                return usbErrorNoDevice;
            case FaultRule::Kind::shortTransfer:
                // Drops the last byte; an empty reply stays empty.
                reply.resize (reply.empty() ? 0 : reply.size() - 1);
                break;
            case FaultRule::Kind::wrongReply:
                writeLE32 (reply.data(), fault->word);
                break;
            case FaultRule::Kind::crcMismatch:
                // Nothing to do here: the CRC fault acts in handleNormalRequest at write time.
                break;
        }
    }

    // A reply longer than the buffer is cut and reported as overflow, but still counts as
    // consumed.
    if ((int) reply.size() > length)
    {
        std::copy (reply.begin(), reply.begin() + length, data);
        transferred = length;
        return finish (usbErrorOverflow);
    }

    std::copy (reply.begin(), reply.end(), data);
    transferred = (int) reply.size();
    return finish (usbSuccess);
}

std::vector<juce::uint8> VirtualMetronome::handleNormalRequest (const juce::uint8* data, int length, bool forceCrcError)
{
    if (length < 4)
        return wordReply (badRequestWord);

    const auto word = readLE32 (data);
    // The upper 24 bits of the request word give the page number for the read and write commands.
    const auto page = (size_t) (word >> 8);
    auto reply = wordReply (0x10);

    switch (word & 0xFF)
    {
        case 0x10:
            return reply;
        case 0x20:
            // The reply is 8 bytes: the 0x10 word, then the model type and firmware version as
            // little-endian 16-bit values.
            reply.resize (8);
            writeLE16 (reply.data() + 4, (juce::uint16) state.modelType);
            writeLE16 (reply.data() + 6, state.firmwareVersion);
            return reply;
        case 0x30:
            ++state.closingCommandCount;
            return reply;
        case 0x31:
            // The answer goes out first; usbRead performs the restart once the reply has been read
            // or lost.
            restartAfterReply = true;
            return reply;
        case 0x40:
            if (page >= state.eeprom.size())
                return wordReply (0x34);
            reply.insert (reply.end(), state.eeprom[page].begin(), state.eeprom[page].end());
            return reply;
        case 0x50:
            // A write is 24 bytes: the command word, 16 data bytes, then the CRC of those 16 bytes
            // in the last word.
            if (length != 24 || page >= state.eeprom.size())
                return wordReply (0x34);
            if (forceCrcError || crc32WordsOfBytes (data + 4, 16) != readLE32 (data + 20))
                return wordReply (0x32);
            // The page is changed only after the length, range and CRC checks all pass.
            std::copy (data + 4, data + 20, state.eeprom[page].begin());
            return wordReply (state.pageWriteAck);
        default:
            return wordReply (badRequestWord);
    }
}
} // namespace Korvane::Sim
