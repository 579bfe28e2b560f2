#pragma once

#include "SoakFaults.h"
#include "SoakRig.h"

#include <array>
#include <map>

namespace Korvane::Soak
{
/** What a soak run counted. */
struct Figures
{
    int rounds = 0;
    std::map<std::string, int> faults;    // by kind name
    int faultsWithoutEffect = 0;          // faulted rounds in which every action still succeeded
    int replugs = 0;                      // devices a fault removed, plugged in after the round
    int failures = 0;                     // rounds that broke a promise
    std::vector<std::string> failureLines; // the first few, one line for each broken promise
    std::array<double, actionCount> seconds {};
    std::array<int, actionCount> performed {};
};

/** Rounds of detect / load / save / firmware check through the panel, each checked for
    what the user sees, for false successes (a load that shows other values than the
    device holds, a save the device does not hold, an offer of another version) and for
    USB handles left open. A faulted round may fail its actions, but each must show
    why, and afterwards the device must be usable again. */
class SoakRun
{
public:
    explicit SoakRun (unsigned seed);

    /** One clean round before counting: checks the set-up and learns how many exchanges
        a round makes, for placing device faults. False when it failed. */
    bool calibrate();
    void round (const RoundFault& fault);

    std::mt19937& generator() { return random; }
    int exchangesPerRound() const { return exchanges; }
    const Figures& figures() const { return counted; }

private:
    enum class Result { succeeded, refused, skipped, broken };

    struct Outcome
    {
        Result result = Result::broken;
        juce::String what; // for broken: what went wrong
    };

    Outcome perform (Action action, bool faulted);
    Outcome detect (bool faulted);
    Outcome load (bool faulted);
    Outcome save (bool faulted);
    Outcome firmwareCheck (bool faulted);

    /** A refusal in a faulted round, if the user was told something; otherwise broken. */
    static Outcome refusal (bool faulted, const juce::String& shown);
    SpecialSettings boxSettings() const;
    void chooseNewSettings (SpecialSettings& chosen);
    void fail (const RoundFault& fault, const juce::String& what);

    SoakRig rig;
    std::mt19937 random;
    int exchanges = 0;
    int requestsInLastRound = 0;
    bool roundFailed = false;
    Figures counted;
};
} // namespace Korvane::Soak
