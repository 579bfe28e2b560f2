#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

namespace Korvane
{
/** An open MIDI output port. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
};

/** An open MIDI input port; while started it delivers messages to its callback on a
    thread of its own (the MIDI input thread). */
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

/** Ends a device-list subscription when destroyed. */
class MidiListSubscription
{
public:
    virtual ~MidiListSubscription() = default;
    /** Looks at the lists now where changes are found by polling, calling onChange
        here if they changed; nothing where the system tells of changes itself. */
    virtual void checkNow() {}
};

/** The MIDI operations the tool uses, shaped after JUCE's MIDI classes. The real
    adapter passes through to JUCE; the simulator exposes the virtual devices' ports. */
class MidiBackend
{
public:
    virtual ~MidiBackend() = default;

    virtual juce::Array<juce::MidiDeviceInfo> availableInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> availableOutputs() = 0;

    /** nullptr when the port cannot be opened. */
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;
    /** nullptr when the port cannot be opened. The callback receives a null source. */
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                                      juce::MidiInputCallback& callback) = 0;

    /** Calls onChange on the message thread whenever the system's MIDI devices change,
        until the returned subscription is destroyed. */
    virtual std::unique_ptr<MidiListSubscription> subscribeToDeviceListChanges (std::function<void()> onChange) = 0;
};
} // namespace Korvane
