/*
 * Implements the MIDI side over a MidiBackend: port lists are cached under deviceListLock,
 * openPorts opens an output and input matched by model display name, and identify runs one or two
 * request and reply exchanges. Each exchange in requestAndWait starts the input, drains stale
 * queued messages, sets the expected reply shape, sends and waits, while handleIncomingMidiMessage
 * on the MIDI thread keeps only a message fitting that shape. openPorts must succeed before
 * identify, sendSysEx or hasOldBootloader do anything.
 */
#include "device/MIDISysExComm.h"

#include "base/ModelTable.h"

namespace Korvane
{
namespace
{
    // Request bodies; sendSysEx adds F0 and F7.
    const juce::uint8 identityRequest[] = { 0x00, 0x3B, 0x6C, 0x09, 0x36, 0x7A };
    // Its reply is told apart from an identity reply by data length alone.
    const juce::uint8 legacyIdentityRequest[] = { 0x7A, 0x2F, 0x10, 0x6B };
    const juce::uint8 bootloaderRequest[] = { 0x00, 0x3B, 0x6C, 0x1E, 0x5B, 0x62 };

    // An identity reply needs at least 8 data bytes and a length no legacy reply has; a legacy
    // reply has exactly 164 or at least 224. So 200 fits identity only, while 164 and 230 fit
    // legacy only.
    constexpr int identityDataBytes = 8;
    constexpr int legacyShortDataBytes = 164;
    constexpr int legacyLongMinimumDataBytes = 224;

    // Early Pendel II firmware 3.1 reports itself as model 1 over MIDI.
    constexpr int pendelReportingCadenzorVersion = 0x181;

    /** The data bytes between F0 and F7 of a complete SysEx message; empty for anything
        else. The count comes from what was received, never from the reply's content. */
    struct SysExData
    {
        const juce::uint8* bytes = nullptr;
        int size = 0;
    };

    SysExData sysExData (const juce::MidiMessage& message)
    {
        const auto size = message.getRawDataSize();
        const auto* raw = message.getRawData();

        // Needs at least the F0 and F7 bytes; a message of just those two gives size 0.
        if (raw == nullptr || size < 2 || raw[0] != 0xF0 || raw[size - 1] != 0xF7)
            return {};

        return { raw + 1, size - 2 };
    }

    /** Four bytes carrying 4 bits each, least significant first. */
    int nibbles (const juce::uint8* bytes)
    {
        // Example: bytes 0x1, 0x2, 0x3, 0x4 give 0x4321.
        return bytes[0] | (bytes[1] << 4) | (bytes[2] << 8) | (bytes[3] << 12);
    }

    /** The old bootloader's reply carries the version in its last four data bytes:
        minor in the first two, major in the last two (no release channel). */
    juce::uint16 legacyVersion (const SysExData& data)
    {
        jassert (data.size >= 4);
        const auto* last = data.bytes + data.size - 4;
        const int a = last[0], b = last[1], c = last[2], e = last[3];
        // Example: a = 0x05, b = 0x01, c = 0x02, e = 0x00 gives (0x02 << 7) | (0x1 << 4) | 0x05 =
        // 0x100 | 0x10 | 0x05 = 0x115.
        return (juce::uint16) (((((e << 4) | c) & 0x7F) << 7) | ((b & 0x07) << 4) | (a & 0x7F));
    }

    bool isLegacyReplyLength (int dataBytes)
    {
        // Lengths 165 to 223 match neither the short nor the long form.
        return dataBytes == legacyShortDataBytes || dataBytes >= legacyLongMinimumDataBytes;
    }

    juce::MidiMessage emptySysEx()
    {
        // A SysEx with no data bytes, so reply holds a valid message before any reply arrives;
        // sysExData gives it size 0, which fits no shape.
        const juce::uint8 none = 0;
        return juce::MidiMessage::createSysExMessage (&none, 0);
    }
} // namespace

MIDISysExComm::MIDISysExComm (MidiBackend& midiBackend)
    : backend (midiBackend), reply (emptySysEx())
{
    // Lists are read once here; openPorts sees only ports present now until refreshDeviceLists
    // runs again.
    refreshDeviceLists();
}

MIDISysExComm::~MIDISysExComm()
{
    // Stopping before the ports go means the backend delivers no further callback into this object
    // while its members are destroyed.
    if (input != nullptr)
        input->stop();

    input.reset();
    output.reset();
}

void MIDISysExComm::refreshDeviceLists()
{
    auto inputs = backend.availableInputs();
    auto outputs = backend.availableOutputs();

    // The job thread may be looking for the ports (after a restart) while the message
    // thread takes the new lists; the lock keeps it from reading a list being replaced.
    const juce::ScopedLock sl (deviceListLock);
    inputDevices.swapWith (inputs);
    outputDevices.swapWith (outputs);
}

bool MIDISysExComm::openPorts()
{
    // Cleared first, so a failed call leaves no ports open, not ready and not identified.
    input.reset();
    output.reset();
    ready = false;
    portMatchCount = 0;
    identified = false;

    juce::Array<juce::MidiDeviceInfo> outputs, inputs;
    {
        const juce::ScopedLock sl (deviceListLock);
        // The search runs on copies, so the message thread can swap in new lists meanwhile.
        outputs = outputDevices;
        inputs = inputDevices;
    }

    int openedModel = unknownModel;

    // The first matching output that opens wins; later outputs matching either model are only
    // counted. Example: two outputs for the first model and one for the second, the first opening,
    // give portMatchCount 3. An output that fails to open is not counted.
    for (auto model : { cadenzorModel, pendel2Model })
    {
        const auto name = modelDisplayName (model);

        for (const auto& info : outputs)
        {
            if (! info.name.startsWithIgnoreCase (name))
                continue;

            if (portMatchCount > 0)
            {
                ++portMatchCount;
                continue;
            }

            output = backend.openOutput (info.identifier);

            if (output != nullptr)
            {
                openedModel = model;
                portMatchCount = 1;
            }
        }
    }

    if (output == nullptr)
        return false;

    const auto name = modelDisplayName (openedModel);

    // Only inputs named for the model whose output opened are tried; the first that opens is kept.
    for (const auto& info : inputs)
    {
        if (! info.name.startsWithIgnoreCase (name))
            continue;

        input = backend.openInput (info.identifier, *this);

        if (input != nullptr)
            break;
    }

    if (input == nullptr)
        return false;

    expectedModel = normaliseModelType (openedModel);
    ready = true;
    return true;
}

void MIDISysExComm::requestAndWait (const juce::uint8* body, int length, ReplyShape shape)
{
    {
        const juce::ScopedLock sl (replyLock);
        // Cleared before the early return, so with no input identify sees replyReceived false and
        // treats it as no answer.
        replyReceived = false;
        expectedShape = ReplyShape::none;
    }

    replyEvent.reset();

    if (input == nullptr)
        return;

    // The shape is still none while draining, so stale queued messages signal arrivalEvent but
    // never become the reply; the shape is set only afterwards, just before sending.
    arrivalEvent.reset();
    input->start();
    drainQueuedMessages();

    {
        const juce::ScopedLock sl (replyLock);
        expectedShape = shape;
    }

    sendSysEx (body, length);
    // Returns on the reply or after 500 ms; replyReceived tells which.
    replyEvent.wait (replyTimeoutMs);
    input->stop();

    // A message still on its way finds no request waiting and leaves `reply` alone.
    const juce::ScopedLock sl (replyLock);
    expectedShape = ReplyShape::none;
}

void MIDISysExComm::drainQueuedMessages()
{
    // Each pass waits for one arrival; the drain ends at the first 30 ms gap with none, or after
    // 32 arrivals, so it always costs at least 30 ms.
    for (int i = 0; i < mostQueuedMessages && arrivalEvent.wait (drainQuietMs); ++i)
    {
    }
}

bool MIDISysExComm::fits (const juce::MidiMessage& message, ReplyShape shape)
{
    const auto data = sysExData (message);

    switch (shape)
    {
        case ReplyShape::identity: return data.size >= identityDataBytes && ! isLegacyReplyLength (data.size);
        case ReplyShape::legacy:   return isLegacyReplyLength (data.size);
        case ReplyShape::none:
        default:                   return false;
    }
}

bool MIDISysExComm::identify (juce::int16& versionOut, int& modelOut)
{
    legacyReply = false;
    identified = false;

    if (! ready)
        return false;

    bool answered = false;
    requestAndWait (identityRequest, (int) sizeof (identityRequest), ReplyShape::identity);
    const auto identity = sysExData (reply);

    if (replyReceived && identity.size >= identityDataBytes)
    {
        // The first four data bytes carry the model, the next four the version, each as four
        // nibbles.
        const auto model = normaliseModelType (nibbles (identity.bytes));
        const auto version = nibbles (identity.bytes + 4) & 0xFFFF;
        firmwareVersion = (juce::int16) version;

        // Here the port name is believed over the reported model, and expectedModel, and so
        // modelOut, becomes cadenzorModel.
        if (version == pendelReportingCadenzorVersion && model == cadenzorModel && expectedModel == pendel2Model)
        {
            expectedModel = cadenzorModel;
            answered = true;
        }
        else
        {
            // Otherwise the reported model must match the one the port name implied, and
            // unknownModel never matches.
            answered = model != unknownModel && model == expectedModel;
        }
    }

    // A Cadenzor with an old bootloader only answers the legacy request.
    if (! answered && expectedModel == cadenzorModel)
    {
        requestAndWait (legacyIdentityRequest, (int) sizeof (legacyIdentityRequest), ReplyShape::legacy);
        const auto legacy = sysExData (reply);

        if (replyReceived && isLegacyReplyLength (legacy.size))
        {
            // The version comes from the last four data bytes; legacyReply is what
            // hasOldBootloader reports.
            firmwareVersion = (juce::int16) legacyVersion (legacy);
            legacyReply = true;
            answered = true;
        }
    }

    if (! answered)
        return false;

    versionOut = firmwareVersion;
    modelOut = normaliseModelType (expectedModel);
    identified = true;
    return true;
}

void MIDISysExComm::sendSysEx (const juce::uint8* body, int length)
{
    // Before openPorts succeeds this silently sends nothing, and so does sendBootloaderRequest.
    if (! ready || output == nullptr || body == nullptr || length < 0)
        return;

    output->sendMessageNow (juce::MidiMessage::createSysExMessage (body, length));
}

void MIDISysExComm::sendBootloaderRequest()
{
    sendSysEx (bootloaderRequest, (int) sizeof (bootloaderRequest));
}

bool MIDISysExComm::hasOldBootloader() const
{
    // True only while ports are open and the last identify succeeded through the legacy request.
    return ready && identified && legacyReply;
}

void MIDISysExComm::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // Signalled for every message before the shape check, so the drain also counts messages it
    // rejects.
    arrivalEvent.signal();
    const juce::ScopedLock sl (replyLock);

    // With no request waiting the shape is none, so every message is dropped and reply keeps its
    // last value.
    if (! fits (message, expectedShape))
        return;

    reply = message;
    replyReceived = true;
    replyEvent.signal();
}
} // namespace Korvane
