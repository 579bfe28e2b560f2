#pragma once

#include "device/MidiBackend.h"

namespace Korvane
{
/** The device's USB-MIDI side: finds its MIDI ports by name, asks who it is through
    System Exclusive messages, and can ask it to restart into its bootloader.

    Requests run on the caller's thread and wait at most 500 ms for the reply, which
    arrives on the MIDI input thread and is handed over through replyEvent: the
    requester resets the event before starting the input and stops the input before
    it reads the reply, so the two threads never touch `reply` at the same time. */
class MIDISysExComm : public juce::MidiInputCallback
{
public:
    explicit MIDISysExComm (MidiBackend& backend);
    ~MIDISysExComm() override;

    /** Re-reads the cached port lists: on the message thread when the lists change, and
        on the job thread while it waits for a restarted device. */
    void refreshDeviceLists();

    /** Opens the first output whose name starts with a model's display name (model 1
        searched first) and the matching input. */
    bool openPorts();

    /** Asks the device for its model type and firmware version. */
    bool identify (juce::int16& firmwareVersion, int& modelType);

    void sendSysEx (const juce::uint8* body, int length);
    void sendBootloaderRequest();
    bool hasOldBootloader() const;

    bool isReady() const { return ready; }
    bool isIdentified() const { return identified; }
    int getPortMatchCount() const { return portMatchCount; }
    int getExpectedModel() const { return expectedModel; }

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    static constexpr int replyTimeoutMs = 500;

private:
    /** Sends one request and waits for a reply; the input runs only meanwhile. */
    void requestAndWait (const juce::uint8* body, int length);

    MidiBackend& backend;
    std::unique_ptr<MidiOutputPort> output;
    std::unique_ptr<MidiInputPort> input;
    juce::WaitableEvent replyEvent;
    bool ready = false;
    int portMatchCount = 0;
    int expectedModel = 0;
    juce::int16 firmwareVersion = -1;
    bool identified = false;
    bool replyReceived = false;
    juce::MidiMessage reply;
    std::unique_ptr<MidiListSubscription> deviceListConnection;
    juce::CriticalSection deviceListLock; // the lists are replaced on the message thread
    juce::Array<juce::MidiDeviceInfo> inputDevices;
    juce::Array<juce::MidiDeviceInfo> outputDevices;
    bool legacyReply = false;

    JUCE_DECLARE_NON_COPYABLE (MIDISysExComm)
};
} // namespace Korvane
