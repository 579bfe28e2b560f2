// Feeds arbitrary bytes to the device's MIDI link as the messages that arrive at its
// MIDI input, while it identifies the device the way detection's MIDI probe does:
// open the ports, ask (identity request, then the legacy one for a Cadenzor), ask
// once more when that fails; then turn the number into a version as detection does.
// The link runs unchanged: the replies reach it through its MIDI input callback.
//
// Input: one byte choosing the port's name (bit 0: Cadenzor or Pendel II) and how
// often detection probes (bit 1: once or twice, as when it checks for a change), then the
// messages, each a length byte (255: a 16-bit little-endian length follows) and that
// many raw bytes. Each request the tool sends is answered at once with the next
// messages up to and including the next one that starts with F0; when none is left,
// with an empty SysEx (F0 F7), which reads as no reply but does not wait 500 ms.
#include "device/MIDISysExComm.h"
#include "base/ModelTable.h"
#include "base/FirmwareVersion.h"

#include "FuzzCheck.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace
{
using namespace Korvane;
using Bytes = std::vector<juce::uint8>;

const Bytes identityRequest { 0xF0, 0x00, 0x3B, 0x6C, 0x09, 0x36, 0x7A, 0xF7 };
const Bytes legacyRequest { 0xF0, 0x7A, 0x2F, 0x10, 0x6B, 0xF7 };

/** The raw messages of the input, in order. Each is copied into a MidiMessage as a
    MIDI input would, so a message over 8 bytes lies on the heap at its exact size and
    AddressSanitizer sees any read past its end. */
std::deque<Bytes> splitMessages (const uint8_t* data, size_t size)
{
    std::deque<Bytes> messages;
    size_t at = 0;

    while (at < size)
    {
        size_t length = data[at++];

        if (length == 255)
        {
            length = at + 2 <= size ? (size_t) (data[at] | (data[at + 1] << 8)) : 0;
            at = std::min (at + 2, size);
        }

        length = std::min (length, size - at);

        if (length > 0) // a MIDI input never delivers an empty message
            messages.emplace_back (data + at, data + at + length);

        at += length;
    }

    return messages;
}

/** One device's MIDI ports whose input answers every request from the script. */
class ScriptedMidi final : public MidiBackend
{
public:
    ScriptedMidi (juce::String portName, std::deque<Bytes> replies)
        : name (std::move (portName)), script (std::move (replies))
    {
    }

    std::vector<Bytes> sent;

    juce::Array<juce::MidiDeviceInfo> availableInputs() override { return { { name, "in" } }; }
    juce::Array<juce::MidiDeviceInfo> availableOutputs() override { return { { name, "out" } }; }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override
    {
        return std::make_unique<Output> (*this);
    }

    std::unique_ptr<MidiInputPort> openInput (const juce::String&, juce::MidiInputCallback& callback) override
    {
        return std::make_unique<Input> (*this, callback);
    }

    std::unique_ptr<MidiListSubscription> subscribeToDeviceListChanges (std::function<void()>) override
    {
        return std::make_unique<MidiListSubscription>();
    }

private:
    struct Input final : MidiInputPort
    {
        Input (ScriptedMidi& o, juce::MidiInputCallback& c) : owner (o), callback (c) { owner.input = this; }
        ~Input() override { owner.input = nullptr; }
        void start() override { started = true; }
        void stop() override { started = false; }

        ScriptedMidi& owner;
        juce::MidiInputCallback& callback;
        bool started = false;
    };

    struct Output final : MidiOutputPort
    {
        explicit Output (ScriptedMidi& o) : owner (o) {}
        void sendMessageNow (const juce::MidiMessage& message) override { owner.answer (message); }
        ScriptedMidi& owner;
    };

    void answer (const juce::MidiMessage& request)
    {
        sent.emplace_back (request.getRawData(), request.getRawData() + request.getRawDataSize());

        if (input == nullptr || ! input->started)
            return;

        for (;;)
        {
            const auto next = script.empty() ? Bytes { 0xF0, 0xF7 } : script.front();

            if (! script.empty())
                script.pop_front();

            input->callback.handleIncomingMidiMessage (nullptr, juce::MidiMessage (next.data(), (int) next.size()));

            if (next.front() == 0xF0)
                return;
        }
    }

    const juce::String name;
    std::deque<Bytes> script;
    Input* input = nullptr;
};

/** One MIDI probe as detection runs it: open the ports, ask who the device is, and
    ask once more when that fails. Checks what each answer leaves behind. */
void probe (ScriptedMidi& midi, MIDISysExComm& comm, int portModel)
{
    if (! comm.openPorts())
        return;

    require (comm.getExpectedModel() == portModel && comm.getPortMatchCount() == 1);

    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const auto requestsBefore = midi.sent.size();
        const bool cadenzorExpected = comm.getExpectedModel() == cadenzorModel;
        juce::int16 version = 0x5A5A;
        int model = -7;

        const auto identified = comm.identify (version, model);

        // It asks who the device is and nothing else; the legacy request goes to a
        // Cadenzor only, after an identity reply that did not do.
        const auto requests = midi.sent.size() - requestsBefore;
        require (requests >= 1 && requests <= 2 && midi.sent[requestsBefore] == identityRequest);
        require (requests == 1 || (cadenzorExpected && midi.sent[requestsBefore + 1] == legacyRequest));
        require (identified == comm.isIdentified());

        if (! identified)
        {
            // What the caller passed in is left as it was.
            require (version == 0x5A5A && model == -7 && ! comm.hasOldBootloader());
            continue;
        }

        // What detection makes of the number: a version with its canonical text, or none.
        const auto number = (juce::uint16) version;
        FirmwareVersion firmware;
        firmware.setFromNumber (number);
        require (firmware.text == formatVersion (firmware.number));
        require (firmware.number == number || ! firmware.isValid());
        require (model == comm.getExpectedModel());

        if (comm.hasOldBootloader())
            // The legacy reply's version has 14 bits, and only a Cadenzor sends one.
            require (requests == 2 && model == cadenzorModel && number <= 0x3FFF);
        else if (model != portModel)
            // Early Pendel II firmware 3.1 calls itself a Cadenzor; no other model change.
            require (portModel == pendel2Model && model == cadenzorModel && number == 0x181);
        else
            require (requests == 1);

        return;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    // Detection probes again to see whether the device changed; the ports are opened
    // anew each time, so nothing of one probe may carry into the next.
    const int portModel = (data[0] & 1) != 0 ? pendel2Model : cadenzorModel;
    const int probes = 1 + ((data[0] >> 1) & 1);
    ScriptedMidi midi (modelDisplayName (portModel) + " 1", splitMessages (data + 1, size - 1));
    MIDISysExComm comm (midi);

    for (int i = 0; i < probes; ++i)
        probe (midi, comm, portModel);

    return 0;
}
