/*
 * Puts the tool's panel on the platform rig and lets the soak act on it by component id. It reads
 * labels and combo boxes, presses buttons through their handlers and runs the message loop until
 * the panel is idle or shows a dialog. It also presses dialogs away and reads back what the
 * simulated device holds in its EEPROM and request log. The service listing is published before
 * the panel is built. On destruction the panel goes first and the message queue is drained after
 * it.
 */
#include "SoakRig.h"

namespace Korvane::Soak
{
SoakRig::SoakRig()
{
    // Published before the panel exists, so the service already lists it whenever the panel first
    // asks.
    service.publishSample (1, "5.3", 2);
    panel = std::make_unique<MainComponent> (platform);
}

SoakRig::~SoakRig()
{
    // The panel goes before the drain, so messages it posts while being destroyed are dispatched
    // here too.
    panel = nullptr;
    drainMessages();
}

juce::String SoakRig::text (const juce::String& labelId) const
{
    auto* label = dynamic_cast<juce::Label*> (find (labelId));
    // A missing label gives a readable placeholder, not empty text, so a failure line names the id
    // that was not found.
    return label != nullptr ? label->getText() : "(no label " + labelId + ")";
}

juce::ComboBox& SoakRig::box (const juce::String& id) const
{
    auto* combo = dynamic_cast<juce::ComboBox*> (find (id));
    // Callers must pass the id of an existing ComboBox; the reference is taken unchecked after the
    // assertion.
    jassert (combo != nullptr);
    return *combo;
}

bool SoakRig::isEnabled (const juce::String& id) const
{
    auto* component = find (id);
    return component != nullptr && component->isEnabled();
}

bool SoakRig::click (const juce::String& buttonId)
{
    auto* button = dynamic_cast<juce::Button*> (find (buttonId));

    if (button == nullptr || ! button->isEnabled())
        return false;

    // Runs the handler directly and synchronously; anything it starts asynchronously still needs
    // the message loop.
    button->onClick();
    return true;
}

bool SoakRig::waitUntilIdle (int maxMs)
{
    // While the panel talks to the service it keeps "Refresh" disabled; its end shows
    // a dialog. A check refused before that shows only the status.
    return Test::runMessageLoopUntil ([this] { return ! dialogs.shown.empty() || isEnabled ("refreshButton"); }, maxMs);
}

void SoakRig::drainMessages()
{
    // With true, the call returns false as soon as the queue is empty, so this never blocks.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

juce::StringArray SoakRig::closeDialogs()
{
    juce::StringArray titles;

    while (! dialogs.shown.empty())
    {
        // Copied before pressing, since the loop ends only when pressing takes the dialog off
        // shown. Inserting at 0 while walking from the back leaves the oldest title first.
        const auto request = dialogs.shown.back().request;
        titles.insert (0, request.title);
        // jmax keeps the index at 0 for a dialog with no buttons.
        dialogs.press (juce::jmax (0, request.buttons.size() - 1));
    }

    return titles;
}

SpecialSettings SoakRig::deviceSettings()
{
    DeviceConfiguration config;

    device->update ([&] (Sim::DeviceState& s)
    {
        // The configuration is page 0 in full, followed by only as many bytes of page 1 as
        // DeviceConfiguration::size still needs.
        const auto& page0 = s.eeprom[0];
        const auto& page1 = s.eeprom[1];
        std::copy (page0.begin(), page0.end(), config.bytes.begin());
        std::copy (page1.begin(), page1.begin() + (DeviceConfiguration::size - (int) page0.size()),
                   config.bytes.begin() + (long) page0.size());
    });

    return config.specialSettings();
}

int SoakRig::forgetRequests()
{
    int count = 0;

    device->update ([&count] (Sim::DeviceState& s)
    {
        // Counted before clearing, so the count covers everything since the previous call.
        count = (int) s.requests.size();
        s.requests.clear();
        s.midiReceived.clear();
    });

    return count;
}
} // namespace Korvane::Soak
