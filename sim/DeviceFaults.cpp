/*
 * Finds the first matching fault rule for one exchange, counting the exchange on every matching
 * rule so occurrence-numbered rules fire on their n-th match.
 */
#include "DeviceFaults.h"

namespace Korvane::Sim
{
const FaultRule* DeviceFaults::fire (FaultRule::Stage stage, int command, int argument)
{
    const FaultRule* fired = nullptr;

    for (auto& rule : rules)
    {
        if (rule.stage != stage
            || (rule.command != FaultRule::anyCommand && rule.command != command)
            || (rule.argument != FaultRule::anyArgument && rule.argument != argument))
            continue;

        ++rule.seen;

        // Counting continues past a winner, so a later rule set to fire on its third match still
        // counts this exchange.
        if (fired == nullptr && (rule.occurrence == 0 || rule.occurrence == rule.seen))
            fired = &rule;
    }

    return fired;
}
} // namespace Korvane::Sim
