#pragma once

#include "DeviceFaults.h"
#include "FirmwareServiceStub.h"

#include <random>
#include <string>

namespace Korvane::Soak
{
struct SoakRig;

/** The four things a soak round does, in order. */
enum class Action { detect, load, save, firmwareCheck };
constexpr int actionCount = 4;
const char* actionName (Action action);

/** The one fault of a faulted round: a rule of the virtual device that fires at one
    exchange of the round, an unplug before an action (and a replug before the next),
    or a misbehaving firmware service. Picked from a seeded generator, so a run can be
    repeated exactly. */
struct RoundFault
{
    enum class Source { none, device, unplug, service };

    Source source = Source::none;
    Sim::FaultRule rule;            // device
    int unplugBefore = -1;          // unplug: the action before which the device leaves
    int replugBefore = actionCount; // ... and the one before which it returns (actionCount: after the round)
    Sim::ServiceFault serviceFault; // service

    /** "device timeout", "unplug+replug", "service emptyBody": the name figures are counted by. */
    std::string kindName() const;
    /** The kind with where it hits, for a failure line. */
    std::string describe() const;

    /** Picks a fault; a device rule hits one of the first `exchanges` exchanges. */
    static RoundFault pick (std::mt19937& random, int exchanges);

    /** Arms the rule or the service fault before the round's first action. */
    void arm (SoakRig& rig) const;
    /** Unplugs or replugs the device if this fault does so before `action`. */
    void beforeAction (SoakRig& rig, Action action) const;
    /** Takes every fault back and plugs in a device a fault removed; true when it had to. */
    static bool disarm (SoakRig& rig);
};
} // namespace Korvane::Soak
