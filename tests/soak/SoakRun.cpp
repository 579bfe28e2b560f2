/*
 * Runs soak rounds. Each round arms the given fault and performs detect, load, save and firmware
 * check in that order through SoakRig. Every outcome is classed as succeeded, refused, skipped or
 * broken; broken outcomes and USB handles left open become failure lines. After a faulted round, a
 * clean detect must succeed. calibrate runs one unfaulted round first to learn how many requests a
 * round makes, then clears the figures. The rig, the generator, the figures and the per-round
 * failure flag are state that every step shares.
 */
#include "SoakRun.h"

#include <chrono>

namespace Korvane::Soak
{
namespace
{
    // Detect succeeds only on this exact status text; any other text is a refusal or broken.
    const juce::String connectedStatus { "Cadenzor connected. Firmware version 5.2" };
    const juce::String loadedText { "Settings loaded successfully." };
    const juce::String savedText { "Settings saved to device successfully." };
    const juce::String offerTitle { "New firmware available" };
    const juce::String offerText { "The current firmware of your Cadenzor is FW 5.2\n\nNew firmware available: FW 5.3" };
    constexpr int checkLimitMs = 30000; // above the service exchange's own limit

    juce::String describe (const SpecialSettings& s)
    {
        // For example, sounds on and off with volumes 3 and 12 give "CL.3 U CL.4 - Vo.3 3 Vo.4
        // 12".
        return juce::String ("CL.3 ") + (s.clickSound8th ? "U" : "-") + " CL.4 " + (s.clickSound16th ? "U" : "-")
             + " Vo.3 " + juce::String (s.clickVolume8th) + " Vo.4 " + juce::String (s.clickVolume16th);
    }

    juce::String oneLine (const juce::String& text) { return text.replace ("\n", " / "); }

    /** The settings as the boxes show them: a volume above 9 has no item, no selection. */
    SpecialSettings asShown (SpecialSettings held)
    {
        // For example, a held volume of 12 becomes -1, which is what boxSettings reads from a box
        // with id 0 selected.
        for (auto* volume : { &held.clickVolume8th, &held.clickVolume16th })
            if (*volume > 9)
                *volume = -1;

        return held;
    }

    // Only the stored lines are capped; failures go on being counted past 50.
    constexpr size_t keptFailureLines = 50;
} // namespace

SoakRun::SoakRun (unsigned seed) : random (seed) {}

bool SoakRun::calibrate()
{
    // The first forgetRequests call also counts anything the device logged before this round,
    // since the log has not been cleared before.
    round ({});
    exchanges = requestsInLastRound;

    if (exchanges == 0 || counted.failures != 0)
        return false;

    // The calibration round is dropped from the figures, so only the rounds main asks for are
    // counted.
    counted = {};
    return true;
}

void SoakRun::round (const RoundFault& fault)
{
    const bool faulted = fault.source != RoundFault::Source::none;
    bool allSucceeded = true;
    // fail may run several times in a round; the flag makes the round count as one failure.
    roundFailed = false;
    ++counted.rounds;

    // Counted by kind name before arming, so main can report the faults injected per kind.
    if (faulted)
        ++counted.faults[fault.kindName()];

    fault.arm (rig);

    for (int i = 0; i < actionCount; ++i)
    {
        const auto action = (Action) i;
        // Gives the fault a chance to act just before each action.
        fault.beforeAction (rig, action);
        const auto outcome = perform (action, faulted);
        // A refused or skipped outcome also makes the round count as one the fault affected.
        allSucceeded = allSucceeded && outcome.result == Result::succeeded;

        if (outcome.result == Result::broken)
            fail (fault, juce::String (actionName (action)) + ": " + outcome.what);

        // The virtual backend keeps each claim on its handle: no handle open, nothing claimed.
        if (const auto open = rig.usb.openHandles(); open != 0)
            fail (fault, juce::String (actionName (action)) + " left " + juce::String (open) + " USB handle(s) open");
    }

    if (faulted)
    {
        // disarm returns true when it plugged a removed device back in.
        counted.replugs += RoundFault::disarm (rig) ? 1 : 0;
        counted.faultsWithoutEffect += allSucceeded ? 1 : 0;

        // The next round must find the device as a user would after plugging it back in.
        const auto check = detect (false);

        // detect was called with false, so any refusal here counts as broken.
        if (check.result != Result::succeeded)
            fail (fault, "the device was not usable after the round: " + check.what);
    }

    // Clearing the device's logs keeps them from growing; the count also serves calibrate.
    requestsInLastRound = rig.forgetRequests();
    SoakRig::drainMessages();
    counted.failures += roundFailed ? 1 : 0;
}

SoakRun::Outcome SoakRun::perform (Action action, bool faulted)
{
    // The time includes the waits inside the action, such as the firmware check's message loop.
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome;

    switch (action)
    {
        case Action::detect:        outcome = detect (faulted); break;
        case Action::load:          outcome = load (faulted); break;
        case Action::save:          outcome = save (faulted); break;
        case Action::firmwareCheck: outcome = firmwareCheck (faulted); break;
        // An unknown action keeps the default Outcome, which is broken.
        default:                    break;
    }

    counted.seconds[(size_t) action] += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    // Kept apart from seconds so main can divide one by the other for a mean.
    ++counted.performed[(size_t) action];
    return outcome;
}

SoakRun::Outcome SoakRun::refusal (bool faulted, const juce::String& shown)
{
    // A refusal counts only in a faulted round and only if the user was shown something. An
    // unfaulted refusal or an empty message is broken.
    if (faulted && shown.isNotEmpty())
        return { Result::refused, {} };

    return { Result::broken, shown.isEmpty() ? juce::String ("nothing was shown") : "showed \"" + oneLine (shown) + "\"" };
}

SoakRun::Outcome SoakRun::detect (bool faulted)
{
    if (! rig.click ("refreshButton"))
        return { Result::broken, "Refresh is disabled" };

    const auto status = rig.text ("statusLabel");
    return status == connectedStatus ? Outcome { Result::succeeded, {} } : refusal (faulted, status);
}

SoakRun::Outcome SoakRun::load (bool faulted)
{
    // Without a fault, a disabled Load is broken; after a fault it is skipped and not checked
    // further.
    if (! rig.click ("loadSettingsButton"))
        return faulted ? Outcome { Result::skipped, {} } : Outcome { Result::broken, "Load is disabled" };

    const auto shown = rig.text ("loadResultLabel");

    if (shown != loadedText)
        return refusal (faulted, shown);

    const auto held = rig.deviceSettings();

    // Catches a false success: the load reports success, but the boxes do not show what the device
    // holds.
    if (! sameSpecialSettings (boxSettings(), asShown (held)))
        return { Result::broken, "loaded, but the boxes show " + describe (boxSettings()) + " and the device holds "
                                     + describe (held) };

    return { Result::succeeded, {} };
}

SoakRun::Outcome SoakRun::save (bool faulted)
{
    // Checked without clicking, because the new settings must be put into the boxes before Save is
    // pressed.
    if (! rig.isEnabled ("saveSettingsButton"))
        return faulted ? Outcome { Result::skipped, {} } : Outcome { Result::broken, "Save is disabled" };

    SpecialSettings chosen;
    chooseNewSettings (chosen);
    // The result is not needed: the button was just found enabled.
    rig.click ("saveSettingsButton");

    // A fault between the load and the save's first read can bring the overwrite question.
    const auto dialogs = rig.closeDialogs();
    const auto shown = rig.text ("saveResultLabel");

    if (shown != savedText)
        return refusal (faulted, shown.isNotEmpty() ? shown : dialogs.joinIntoString (", "));

    // Even after a success message, the device must hold exactly the chosen settings.
    if (const auto held = rig.deviceSettings(); ! sameSpecialSettings (held, chosen))
        return { Result::broken, "saved, but the device holds " + describe (held) + " instead of " + describe (chosen) };

    // Unfaulted, a question is broken even when the save went through.
    if (! faulted && ! dialogs.isEmpty())
        return { Result::broken, "asked \"" + dialogs.joinIntoString (", ") + "\"" };

    return { Result::succeeded, {} };
}

SoakRun::Outcome SoakRun::firmwareCheck (bool faulted)
{
    if (! rig.click ("checkFirmwareButton"))
        return faulted ? Outcome { Result::skipped, {} } : Outcome { Result::broken, "Check for FW Updates is disabled" };

    // The check runs asynchronously; it ends when Refresh is enabled again or a dialog appears.
    if (! rig.waitUntilIdle (checkLimitMs))
        return { Result::broken, "the check did not end within " + juce::String (checkLimitMs / 1000) + " s" };

    if (rig.dialogs.shown.size() > 1)
        return { Result::broken, juce::String ((int) rig.dialogs.shown.size()) + " dialogs at once: "
                                     + rig.closeDialogs().joinIntoString (", ") };

    // With no dialog the request is empty, and the status label becomes what was shown.
    const auto request = rig.dialogs.shown.empty() ? DialogRequest {} : rig.dialogs.shown.back().request;
    rig.closeDialogs();

    if (request.title == offerTitle)
        return request.message == offerText ? Outcome { Result::succeeded, {} }
                                            : Outcome { Result::broken, "offered \"" + oneLine (request.message) + "\"" };

    return refusal (faulted, request.title.isNotEmpty() ? request.title + ": " + request.message
                                                         : rig.text ("statusLabel"));
}

SpecialSettings SoakRun::boxSettings() const
{
    // Item ids are the value plus one; 0 means no selection (a volume above 9).
    SpecialSettings s;
    // Id 2 means the sound is on; any other id, including no selection, reads as off.
    s.clickSound8th = rig.box ("clickSound8thBox").getSelectedId() == 2;
    s.clickSound16th = rig.box ("clickSound16thBox").getSelectedId() == 2;
    s.clickVolume8th = rig.box ("clickVolume8thBox").getSelectedId() - 1;
    s.clickVolume16th = rig.box ("clickVolume16thBox").getSelectedId() - 1;
    return s;
}

void SoakRun::chooseNewSettings (SpecialSettings& chosen)
{
    const auto shown = boxSettings();
    // Sounds come from single random bits, and volumes from 0 to 9, each of which has a box item.
    chosen.clickSound8th = (random() & 1) != 0;
    chosen.clickSound16th = (random() & 1) != 0;
    chosen.clickVolume8th = (int) (random() % 10);
    chosen.clickVolume16th = (int) (random() % 10);

    // For example, a draw equal to the boxes with volume 9 changes that volume to 0.
    if (sameSpecialSettings (chosen, shown))
        chosen.clickVolume8th = (chosen.clickVolume8th + 1) % 10; // always something to save

    // dontSendNotification keeps the panel's change handlers from running; the save reads the
    // boxes as they are.
    rig.box ("clickSound8thBox").setSelectedId (chosen.clickSound8th ? 2 : 1, juce::dontSendNotification);
    rig.box ("clickSound16thBox").setSelectedId (chosen.clickSound16th ? 2 : 1, juce::dontSendNotification);
    rig.box ("clickVolume8thBox").setSelectedId (chosen.clickVolume8th + 1, juce::dontSendNotification);
    rig.box ("clickVolume16thBox").setSelectedId (chosen.clickVolume16th + 1, juce::dontSendNotification);
}

void SoakRun::fail (const RoundFault& fault, const juce::String& what)
{
    roundFailed = true;

    // The line records the round number and the fault, so the round can be found again with the
    // same seed.
    if (counted.failureLines.size() < keptFailureLines)
        counted.failureLines.push_back ("round " + std::to_string (counted.rounds) + " (fault: " + fault.describe()
                                    + "): " + what.toStdString());
}
} // namespace Korvane::Soak
