#pragma once

#include "device/MidiBackend.h"
#include "device/UsbBackend.h"

#include <juce_events/juce_events.h>

namespace Korvane
{
/** The one owner of the subscriptions to device changes: the vendor's USB arrivals and
    departures, and the system's MIDI port lists. Each change reaches its owner on the
    message thread; USB events from libusb's thread are coalesced on the way, so many
    become one call. Calls may still be spurious: they say "look again", not what changed.
    Create and destroy it on the message thread. */
class DeviceWatcher final : private juce::AsyncUpdater
{
public:
    struct Handlers
    {
        std::function<void()> usbChanged;  // a device of the vendor arrived or left
        std::function<void()> midiChanged; // the MIDI port lists changed
    };

    DeviceWatcher (UsbBackend& usb, MidiBackend& midi, Handlers handlers);
    ~DeviceWatcher() override;

    /** Compares the MIDI port lists now, so that a change a detection is about to see
        is not reported again later; returns whether they had changed (midiChanged is
        not called for it). */
    bool takeMidiChanges();

private:
    void handleAsyncUpdate() override;

    Handlers handlers;
    bool absorbing = false;
    bool midiChangedWhileAbsorbing = false;
    std::unique_ptr<MidiListSubscription> midiChanges;
    std::unique_ptr<UsbChangeSubscription> usbChanges; // last: no USB call after its handlers go

    JUCE_DECLARE_NON_COPYABLE (DeviceWatcher)
};
} // namespace Korvane
