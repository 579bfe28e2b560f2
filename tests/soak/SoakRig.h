#pragma once

#include "PlatformRig.h"

#include "settings/DeviceConfiguration.h"
#include "ui/MainComponent.h"

namespace Korvane::Soak
{
/** The tool's own panel on a simulated machine with one Cadenzor (firmware 5.2) and a
    firmware service that lists 5.3: what the soak drives, round after round, as a user
    would through the window. No test framework inside. */
struct SoakRig : Test::PlatformRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::shared_ptr<Sim::VirtualMetronome> device = attachNormal();
    std::unique_ptr<MainComponent> panel;

    SoakRig();
    ~SoakRig();

    juce::Component* find (const juce::String& id) const { return panel->findChildWithID (id); }
    juce::String text (const juce::String& labelId) const;
    juce::ComboBox& box (const juce::String& id) const;
    bool isEnabled (const juce::String& id) const;

    /** Presses a button as a click does; false when it is disabled (the user could not press it). */
    bool click (const juce::String& buttonId);

    /** Runs the message loop until the panel is idle again or shows a dialog (bounded);
        false when neither happened in time. */
    bool waitUntilIdle (int maxMs);
    /** Dispatches whatever the message queue holds, without waiting. */
    static void drainMessages();

    /** Presses the last button (Close, No, cancel) of every dialog shown; the titles, in order. */
    juce::StringArray closeDialogs();

    /** The four special settings the device holds now. */
    SpecialSettings deviceSettings();
    /** Empties the device's logs of what it received, which would otherwise grow with
        every round; returns how many USB requests it received since the last time. */
    int forgetRequests();
};

inline bool sameSpecialSettings (const SpecialSettings& a, const SpecialSettings& b)
{
    return a.clickSound8th == b.clickSound8th && a.clickSound16th == b.clickSound16th
        && a.clickVolume8th == b.clickVolume8th && a.clickVolume16th == b.clickVolume16th;
}
} // namespace Korvane::Soak
