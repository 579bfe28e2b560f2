/*
 * Polls the two port listers, on a message-thread timer or whenever checkNow is called, and fires
 * the callback when either list differs from the last one seen. The constructor takes the first
 * lists, so only later changes are reported.
 */
#include "device/MidiListWatcher.h"

namespace Korvane
{
MidiListWatcher::MidiListWatcher (Lister inputs, Lister outputs, std::function<void()> onChange, int intervalMs)
    : listInputs (std::move (inputs)), listOutputs (std::move (outputs)), changed (std::move (onChange)),
      lastInputs (listInputs()), lastOutputs (listOutputs())
{
    // Without a message loop there would be no callbacks anyway; the owner may call checkNow.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (intervalMs);
}

MidiListWatcher::~MidiListWatcher()
{
    stopTimer();
}

void MidiListWatcher::checkNow()
{
    auto inputs = listInputs();
    auto outputs = listOutputs();

    if (inputs == lastInputs && outputs == lastOutputs)
        return;

    // The new lists are stored before the callback runs, so a checkNow made from inside it finds
    // no difference and does not fire again.
    lastInputs = std::move (inputs);
    lastOutputs = std::move (outputs);

    if (changed != nullptr)
        changed();
}

void MidiListWatcher::timerCallback()
{
    checkNow();
}
} // namespace Korvane
