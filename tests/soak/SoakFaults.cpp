/*
 * Picks, describes and applies the single fault of a soak round from a seeded std::mt19937. pick
 * rolls the fault's source and its details, and kindName and describe turn it into text for
 * counting and failure reports. The call order follows the actions: arm sets a device rule or
 * service fault before the round, beforeAction unplugs or replugs the device before each action,
 * and disarm clears every fault afterwards and plugs the device back in if it was left off the
 * bus.
 */
#include "SoakFaults.h"

#include "SoakRig.h"

namespace Korvane::Soak
{
namespace
{
    using Kind = Sim::FaultRule::Kind;
    using ServiceKind = Sim::ServiceFault::Kind;

    // The device fault kinds pick chooses from, each equally likely.
    constexpr Kind deviceKinds[] = { Kind::timeout, Kind::vanish, Kind::shortTransfer,
                                     Kind::wrongReply, Kind::crcMismatch, Kind::noReply };

    // The service's faults that end within a second; the silent and trickling ones
    // only test the exchange's time limit, which their own tests cover, at 12 s a round.
    constexpr ServiceKind serviceKinds[] = { ServiceKind::htmlErrorPage, ServiceKind::emptyBody,
                                             ServiceKind::notACatalogue, ServiceKind::noLength, ServiceKind::slow };

    // Kinds outside the list above print as "?".
    const char* deviceKindName (Kind kind)
    {
        switch (kind)
        {
            case Kind::timeout:       return "timeout";
            case Kind::vanish:        return "vanish";
            case Kind::shortTransfer: return "shortTransfer";
            case Kind::wrongReply:    return "wrongReply";
            case Kind::crcMismatch:   return "crcMismatch";
            case Kind::noReply:       return "noReply";
            default:                  return "?";
        }
    }

    const char* serviceKindName (ServiceKind kind)
    {
        switch (kind)
        {
            case ServiceKind::htmlErrorPage: return "htmlErrorPage";
            case ServiceKind::emptyBody:     return "emptyBody";
            case ServiceKind::notACatalogue: return "notACatalogue";
            case ServiceKind::noLength:      return "noLength";
            case ServiceKind::slow:          return "slow";
            default:                         return "?";
        }
    }

    template <typename T, size_t n>
    T oneOf (std::mt19937& random, const T (&choices)[n])
    {
        // Draws an index from 0 to n - 1 inclusive, so each element is equally likely.
        return choices[std::uniform_int_distribution<size_t> (0, n - 1) (random)];
    }

    int between (std::mt19937& random, int low, int high)
    {
        // Both bounds are inclusive.
        return std::uniform_int_distribution<int> (low, high) (random);
    }
} // namespace

const char* actionName (Action action)
{
    switch (action)
    {
        case Action::detect:        return "detect";
        case Action::load:          return "load";
        case Action::save:          return "save";
        case Action::firmwareCheck: return "firmware check";
        default:                    return "?";
    }
}

RoundFault RoundFault::pick (std::mt19937& random, int exchanges)
{
    RoundFault fault;
    // With four equally likely rolls, 0 and 1 give a device fault, 2 an unplug and 3 a service
    // fault, so device faults make up half of all picks.
    const auto roll = between (random, 0, 3);

    if (roll < 2)
    {
        fault.source = Source::device;
        fault.rule.kind = oneOf (random, deviceKinds);
        fault.rule.stage = between (random, 0, 1) == 0 ? Sim::FaultRule::Stage::request : Sim::FaultRule::Stage::reply;
        // jmax keeps the range valid when exchanges is 0 or negative; the occurrence is then
        // always 1.
        fault.rule.occurrence = between (random, 1, juce::jmax (1, exchanges));
        // Uses the generator's full 32-bit output as the wrong-reply word.
        fault.rule.word = (juce::uint32) random();
    }
    else if (roll == 2)
    {
        fault.source = Source::unplug;
        fault.unplugBefore = between (random, 0, actionCount - 1);
        // Replug always comes after unplug; actionCount means after the round. For example,
        // unplugBefore 3 forces replugBefore to 4.
        fault.replugBefore = between (random, fault.unplugBefore + 1, actionCount);
    }
    else
    {
        fault.source = Source::service;
        fault.serviceFault.endpoint = Sim::ServiceEndpoint::catalogue;
        fault.serviceFault.kind = oneOf (random, serviceKinds);
        // The delay is set for every service fault, but describe shows it only for slow.
        fault.serviceFault.delayMs = between (random, 50, 500);
    }

    return fault;
}

std::string RoundFault::kindName() const
{
    switch (source)
    {
        case Source::device:  return std::string ("device ") + deviceKindName (rule.kind);
        case Source::unplug:  return "unplug+replug";
        case Source::service: return std::string ("service ") + serviceKindName (serviceFault.kind);
        case Source::none:
        default:              return "none";
    }
}

std::string RoundFault::describe() const
{
    switch (source)
    {
        case Source::device:
            // Produces text such as "device timeout at the reply of exchange 2 (word 0x1f)".
            return kindName() + " at the " + (rule.stage == Sim::FaultRule::Stage::request ? "request" : "reply")
                 + " of exchange " + std::to_string (rule.occurrence) + " (word 0x"
                 + juce::String::toHexString ((int) rule.word).toStdString() + ")";
        case Source::unplug:
            return kindName() + ": away before " + actionName ((Action) unplugBefore) + ", back "
                 + (replugBefore < actionCount ? std::string ("before ") + actionName ((Action) replugBefore)
                                               : std::string ("after the round"));
        case Source::service:
            return kindName() + (serviceFault.kind == ServiceKind::slow ? " " + std::to_string (serviceFault.delayMs) + " ms"
                                                                        : std::string());
        case Source::none:
        default:
            return kindName();
    }
}

void RoundFault::arm (SoakRig& rig) const
{
    // An unplug fault arms nothing here; beforeAction applies it.
    if (source == Source::device)
        rig.device->addFault (rule);
    else if (source == Source::service)
        rig.service.addFault (serviceFault);
}

void RoundFault::beforeAction (SoakRig& rig, Action action) const
{
    if (source != Source::unplug)
        return;

    // pick keeps replugBefore above unplugBefore, so a single action never triggers both.
    if ((int) action == unplugBefore)
        rig.device->unplug();
    else if ((int) action == replugBefore)
        rig.device->plugIn();
}

bool RoundFault::disarm (SoakRig& rig)
{
    // Clears both kinds of fault whatever source the round used.
    rig.device->clearFaults();
    rig.service.clearFaults();

    // Returns false when the device is still present, so the result reports whether a fault left
    // it unplugged.
    if (rig.device->usbView().present)
        return false;

    rig.device->plugIn();
    return true;
}
} // namespace Korvane::Soak
