#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Korvane::Sim
{
/** One way for the virtual device to misbehave, as a small rule: which exchange it
    hits (command code, optional argument, which occurrence) and what goes wrong.
    Example: { 0x75, anyArgument, 3, Stage::request, Kind::timeout } makes the third
    frame 0x75 time out. */
struct FaultRule
{
    static constexpr int anyCommand = -1;
    static constexpr int anyArgument = -1;

    enum class Stage
    {
        request, // while the tool sends its request (the request is lost)
        reply    // while the tool reads the reply (the request was handled)
    };

    enum class Kind
    {
        timeout,       // the transfer times out (-7, returned at once)
        vanish,        // the device is unplugged (-4) and stays away until reattached
        shortTransfer, // one byte fewer than asked moves
        wrongReply,    // request stage: the device refuses the request, does nothing and answers `word`;
                       // reply stage: it acts on the request, but its reply's first word is `word`
        crcMismatch,   // the device's own CRC check fails (0xD7 for 0x30, 0x32 for a page write)
        noReply,       // the device ignores the request; reading the reply times out
        lateReply      // reply stage: it acts on the request, but its reply comes after the tool's
                       // time-out and waits in the endpoint for the tool's next read
    };

    int command = anyCommand;
    int argument = anyArgument; // normal mode: the command word's upper 24 bits (page index)
    int occurrence = 0;         // 0: every matching exchange; n: only the n-th
    Stage stage = Stage::request;
    Kind kind = Kind::timeout;
    juce::uint32 word = 0;

    int seen = 0; // matching exchanges so far (kept by the device)
};

/** The rules of one device, applied in order; the first rule that fires wins. */
class DeviceFaults
{
public:
    void add (FaultRule rule) { rules.push_back (rule); }
    void clear() { rules.clear(); }

    /** The rule that fires for this exchange at this stage, or nullptr. Counts the
        exchange for every rule that matches it. */
    const FaultRule* fire (FaultRule::Stage stage, int command, int argument);

private:
    std::vector<FaultRule> rules;
};
} // namespace Korvane::Sim
