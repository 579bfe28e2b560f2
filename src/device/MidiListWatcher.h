#pragma once

#include "device/MidiBackend.h"

namespace Korvane
{
/** The device-list-change notification for backends whose MIDI layer gives none
    (JUCE 7.0.5 has no MidiDeviceListConnection): a message-thread timer compares the
    port lists with the ones it saw last and calls onChange when they differ. */
class MidiListWatcher final : public MidiListSubscription,
                              private juce::Timer
{
public:
    using Lister = std::function<juce::Array<juce::MidiDeviceInfo>()>;

    MidiListWatcher (Lister inputs, Lister outputs, std::function<void()> onChange,
                     int intervalMs = defaultIntervalMs);
    ~MidiListWatcher() override;

    /** Compares the lists now; calls onChange (on this thread) if they changed. */
    void checkNow() override;

    static constexpr int defaultIntervalMs = 1000;

private:
    void timerCallback() override;

    Lister listInputs, listOutputs;
    std::function<void()> changed;
    juce::Array<juce::MidiDeviceInfo> lastInputs, lastOutputs;
};
} // namespace Korvane
