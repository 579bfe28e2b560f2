#pragma once

#include "device/MidiBackend.h"

namespace Korvane
{
/** The device's USB-MIDI side: finds its MIDI ports by name, asks who it is through
    System Exclusive messages, and can ask it to restart into its bootloader.

    Requests run on the caller's thread and wait at most 500 ms for the reply, which
    arrives on the MIDI input thread and is handed over through replyEvent, under
    replyLock.

    What the device sent while the input was stopped (a reply that came after its
    time-out, or a message it sent unasked) is not lost: the system keeps it queued and
    delivers it once the input starts again. So a request first lets the input drain
    that queue, and only then sends; and it takes as its reply only a message whose
    shape fits it (an identity reply is never as long as a legacy one). */
class MIDISysExComm : public juce::MidiInputCallback
{
public:
    explicit MIDISysExComm (MidiBackend& backend);
    ~MIDISysExComm() override;

    /** Re-reads the cached port lists (read once at construction): whoever watches the
        system's MIDI devices calls it on the message thread when the lists change, and
        the job thread calls it while it waits for a restarted device. */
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
    /** Queued messages are taken until none came for this long, at most this many. */
    static constexpr int drainQuietMs = 30;
    static constexpr int mostQueuedMessages = 32;

private:
    /** The reply a request waits for. */
    enum class ReplyShape { none, identity, legacy };

    /** Sends one request and waits for a reply of its shape; the input runs only meanwhile. */
    void requestAndWait (const juce::uint8* body, int length, ReplyShape shape);
    /** Lets the input deliver what was queued while it was stopped, and drops it. */
    void drainQueuedMessages();
    static bool fits (const juce::MidiMessage& message, ReplyShape shape);

    MidiBackend& backend;
    std::unique_ptr<MidiOutputPort> output;
    std::unique_ptr<MidiInputPort> input;
    juce::WaitableEvent replyEvent;
    juce::WaitableEvent arrivalEvent; // any message, for the drain
    juce::CriticalSection replyLock;  // reply, replyReceived and expectedShape
    ReplyShape expectedShape = ReplyShape::none;
    bool ready = false;
    int portMatchCount = 0;
    int expectedModel = 0;
    juce::int16 firmwareVersion = -1;
    bool identified = false;
    bool replyReceived = false;
    juce::MidiMessage reply;
    juce::CriticalSection deviceListLock; // the lists are replaced on the message thread
    juce::Array<juce::MidiDeviceInfo> inputDevices;
    juce::Array<juce::MidiDeviceInfo> outputDevices;
    bool legacyReply = false;

    JUCE_DECLARE_NON_COPYABLE (MIDISysExComm)
};
} // namespace Korvane
