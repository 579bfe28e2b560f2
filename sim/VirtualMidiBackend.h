#pragma once

#include "VirtualDeviceBus.h"

#include "device/MidiBackend.h"

#include <condition_variable>
#include <map>
#include <thread>

namespace Korvane::Sim
{
/** The MIDI backend over virtual devices. Every device on the bus in normal mode shows
    one output and one input port named like a USB-MIDI port, "<model name> 1"; the
    identifiers are unique per device. What is sent to a device's output reaches the
    device; its replies come back from a delivery thread of the backend's own, as a
    real MIDI input thread does, to the open inputs of that device. As with ALSA, an
    input that is open but stopped keeps what arrives queued and receives it when it
    starts again. Ports opened before the device left the bus stay dead. */
class VirtualMidiBackend final : public MidiBackend
{
public:
    explicit VirtualMidiBackend (VirtualDeviceBus& bus);
    ~VirtualMidiBackend() override;

    juce::Array<juce::MidiDeviceInfo> availableInputs() override;
    juce::Array<juce::MidiDeviceInfo> availableOutputs() override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                              juce::MidiInputCallback& callback) override;
    /** A MidiListWatcher over this backend's lists. */
    std::unique_ptr<MidiListSubscription> subscribeToDeviceListChanges (std::function<void()> onChange) override;

    /** Gives a device's two ports another name (capitals, another word in front...). */
    void setPortName (const std::shared_ptr<VirtualMetronome>& device, const juce::String& name);

    /** Adds ports of something that is not a metronome; they never answer. */
    void addForeignPort (const juce::String& name, bool withInput = true, bool withOutput = true);

    /** The device sends a message of its own accord, unasked, after `delayMs`. */
    void sendUnasked (const std::shared_ptr<VirtualMetronome>& device, std::vector<juce::uint8> bytes, int delayMs = 0);

    /** Every message sent to a foreign output, in order. */
    std::vector<std::vector<juce::uint8>> foreignReceived() const;

private:
    class OutputPort;
    class InputPort;
    using Clock = std::chrono::steady_clock;

    struct Pending
    {
        std::shared_ptr<VirtualMetronome> device;
        juce::uint64 generation = 0;
        std::vector<juce::uint8> bytes;
        int inputId = 0; // 0: every input of the device; otherwise only this one (what it held)
    };

    struct Foreign
    {
        juce::String name;
        bool hasInput = true, hasOutput = true;
    };

    juce::Array<juce::MidiDeviceInfo> listPorts (bool inputs);
    std::shared_ptr<VirtualMetronome> deviceFor (const juce::String& identifier, bool input) const;
    bool isForeignPort (const juce::String& identifier, bool input) const;

    void deviceReceived (const std::shared_ptr<VirtualMetronome>& device, juce::uint64 generation,
                         const juce::MidiMessage& message);
    void foreignOutputReceived (const juce::MidiMessage& message);
    void deliverLoop();
    void deliver (const Pending& item);
    /** Queues a message for delivery at `due`. */
    void enqueue (Clock::time_point due, Pending item);

    VirtualDeviceBus& bus;

    mutable std::mutex namesLock;
    std::map<const VirtualMetronome*, juce::String> portNames;
    std::vector<Foreign> foreignPorts;
    std::vector<std::vector<juce::uint8>> foreignMessages;

    // Open inputs; delivery holds this lock while it calls back, so stop() returning
    // means no callback is running.
    std::mutex inputsLock;
    std::vector<InputPort*> inputs;
    int lastInputId = 0;

    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::multimap<Clock::time_point, Pending> queue; // equal times keep their order
    bool quitting = false;
    std::thread deliveryThread;
};
} // namespace Korvane::Sim
