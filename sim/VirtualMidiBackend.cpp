/*
 * Simulates MIDI ports over the virtual devices on the bus, plus "foreign" ports added by hand
 * that never answer. An output port hands each message to its device's MIDI handler and queues the
 * replies by due time; a single delivery thread pops them in time order and passes them to every
 * open input, which either calls back or holds the message while stopped. Ports capture the
 * device's generation when opened, and both sending and delivery drop anything whose generation no
 * longer matches. Three separate locks guard names and foreign data, the open inputs, and the time
 * queue.
 */
#include "VirtualMidiBackend.h"

#include "VirtualMidiDevice.h"

#include "device/MidiListWatcher.h"
#include "base/ModelTable.h"

namespace Korvane::Sim
{
namespace
{
    // Builds identifiers such as "virtual-midi:device0:in"; a port's input and output share the
    // owner part and differ only in the suffix.
    juce::String portIdentifier (const juce::String& owner, bool input)
    {
        return "virtual-midi:" + owner + (input ? ":in" : ":out");
    }

    // Device identifiers come from the index in bus.all(), so the same device gets another
    // identifier if an earlier device leaves the list.
    juce::String deviceOwner (size_t index) { return "device" + juce::String ((int) index); }
    juce::String foreignOwner (size_t index) { return "foreign" + juce::String ((int) index); }

    std::vector<juce::uint8> rawBytes (const juce::MidiMessage& message)
    {
        const auto* raw = message.getRawData();
        return { raw, raw + message.getRawDataSize() };
    }
} // namespace

class VirtualMidiBackend::OutputPort final : public MidiOutputPort
{
public:
    // With a null target this is a foreign output, and everything sent to it is only recorded.
    OutputPort (VirtualMidiBackend& owner, std::shared_ptr<VirtualMetronome> target)
        : backend (owner), device (std::move (target)), generation (device != nullptr ? device->generation() : 0)
    {
    }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        if (device == nullptr)
            backend.foreignOutputReceived (message);
        else
            backend.deviceReceived (device, generation, message);
    }

private:
    VirtualMidiBackend& backend;
    std::shared_ptr<VirtualMetronome> device;
    juce::uint64 generation;
};

class VirtualMidiBackend::InputPort final : public MidiInputPort
{
public:
    // Registers itself under inputsLock, so the delivery thread never sees it half built; each
    // input gets a fresh id starting from 1, because 0 in Pending means every input.
    InputPort (VirtualMidiBackend& owner, std::shared_ptr<VirtualMetronome> source, juce::MidiInputCallback& target)
        : backend (owner), device (std::move (source)),
          generation (device != nullptr ? device->generation() : 0), callback (target)
    {
        std::lock_guard<std::mutex> guard (backend.inputsLock);
        id = ++backend.lastInputId;
        backend.inputs.push_back (this);
    }

    ~InputPort() override
    {
        std::lock_guard<std::mutex> guard (backend.inputsLock);
        // Unregistering under inputsLock waits for any running delivery, so no callback can reach
        // a destroyed port.
        backend.inputs.erase (std::find (backend.inputs.begin(), backend.inputs.end(), this));
    }

    /** What was held while stopped goes out first, from the delivery thread. */
    void start() override
    {
        std::lock_guard<std::mutex> guard (backend.inputsLock);
        started = true;

        // Each held message is queued again, tagged with this input's id and due now, so only this
        // input receives it and it arrives on the delivery thread in the order it was held.
        for (auto& bytes : held)
            backend.enqueue (Clock::now(), { device, generation, std::move (bytes), id });

        held.clear();
    }

    void stop() override
    {
        std::lock_guard<std::mutex> guard (backend.inputsLock);
        started = false;
    }

    /** Called with inputsLock held. */
    void deliver (const Pending& item)
    {
        // Skips items for another device, from an older generation of the device, or held for a
        // different input.
        if (device != item.device || generation != item.generation || (item.inputId != 0 && item.inputId != id))
            return;

        if (started)
            callback.handleIncomingMidiMessage (nullptr, juce::MidiMessage (item.bytes.data(), (int) item.bytes.size()));
        else if (held.size() < mostHeld)
            held.push_back (item.bytes);
    }

private:
    // The system's queue for a stopped input is bounded too.
    static constexpr size_t mostHeld = 64;

    VirtualMidiBackend& backend;
    std::shared_ptr<VirtualMetronome> device;
    juce::uint64 generation;
    juce::MidiInputCallback& callback;
    int id = 0;
    bool started = false;
    std::vector<std::vector<juce::uint8>> held;
};

// The delivery thread starts here and runs until the destructor; it is declared last, so every
// other member already exists when it first runs.
VirtualMidiBackend::VirtualMidiBackend (VirtualDeviceBus& deviceBus)
    : bus (deviceBus), deliveryThread ([this] { deliverLoop(); })
{
}

VirtualMidiBackend::~VirtualMidiBackend()
{
    {
        std::lock_guard<std::mutex> guard (queueLock);
        // Setting the flag under queueLock means the loop cannot check it and then start waiting
        // after the notification has already gone out.
        quitting = true;
    }

    queueChanged.notify_all();
    deliveryThread.join();
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiBackend::listPorts (bool input)
{
    juce::Array<juce::MidiDeviceInfo> ports;
    const auto devices = bus.all();
    // Names are read under namesLock, but the bus list is fetched before, so the bus call never
    // runs with this lock held.
    std::lock_guard<std::mutex> guard (namesLock);

    for (size_t i = 0; i < devices.size(); ++i)
    {
        if (! devices[i]->showsMidiPorts())
            continue;

        const auto named = portNames.find (devices[i].get());
        // Without a name from setPortName, the name is the model's display name followed by " 1".
        const auto name = named != portNames.end() ? named->second
                                                   : modelDisplayName (devices[i]->modelType()) + " 1";
        ports.add ({ name, portIdentifier (deviceOwner (i), input) });
    }

    // A foreign port is listed only on the sides it was created with.
    for (size_t i = 0; i < foreignPorts.size(); ++i)
        if (input ? foreignPorts[i].hasInput : foreignPorts[i].hasOutput)
            ports.add ({ foreignPorts[i].name, portIdentifier (foreignOwner (i), input) });

    return ports;
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiBackend::availableInputs() { return listPorts (true); }
juce::Array<juce::MidiDeviceInfo> VirtualMidiBackend::availableOutputs() { return listPorts (false); }

std::shared_ptr<VirtualMetronome> VirtualMidiBackend::deviceFor (const juce::String& identifier, bool input) const
{
    const auto devices = bus.all();

    for (size_t i = 0; i < devices.size(); ++i)
        if (identifier == portIdentifier (deviceOwner (i), input))
            return devices[i]->showsMidiPorts() ? devices[i] : nullptr;

    return nullptr;
}

bool VirtualMidiBackend::isForeignPort (const juce::String& identifier, bool input) const
{
    std::lock_guard<std::mutex> guard (namesLock);

    for (size_t i = 0; i < foreignPorts.size(); ++i)
        if (identifier == portIdentifier (foreignOwner (i), input)
            && (input ? foreignPorts[i].hasInput : foreignPorts[i].hasOutput))
            return true;

    return false;
}

std::unique_ptr<MidiOutputPort> VirtualMidiBackend::openOutput (const juce::String& identifier)
{
    if (auto device = deviceFor (identifier, false))
        return std::make_unique<OutputPort> (*this, std::move (device));

    // Device identifiers are checked first; foreign ones use a different owner prefix, so the two
    // cannot match the same identifier.
    if (isForeignPort (identifier, false))
        return std::make_unique<OutputPort> (*this, nullptr);

    return nullptr;
}

std::unique_ptr<MidiInputPort> VirtualMidiBackend::openInput (const juce::String& identifier,
                                                              juce::MidiInputCallback& callback)
{
    if (auto device = deviceFor (identifier, true))
        return std::make_unique<InputPort> (*this, std::move (device), callback);

    if (isForeignPort (identifier, true))
        return std::make_unique<InputPort> (*this, nullptr, callback);

    return nullptr;
}

std::unique_ptr<MidiListSubscription> VirtualMidiBackend::subscribeToDeviceListChanges (std::function<void()> onChange)
{
    return std::make_unique<MidiListWatcher> ([this] { return availableInputs(); },
                                              [this] { return availableOutputs(); },
                                              std::move (onChange));
}

void VirtualMidiBackend::setPortName (const std::shared_ptr<VirtualMetronome>& device, const juce::String& name)
{
    std::lock_guard<std::mutex> guard (namesLock);
    // Keyed by raw pointer, so the name follows that device object whatever its index; the name is
    // shared by its input and output.
    portNames[device.get()] = name;
}

void VirtualMidiBackend::addForeignPort (const juce::String& name, bool withInput, bool withOutput)
{
    std::lock_guard<std::mutex> guard (namesLock);
    foreignPorts.push_back ({ name, withInput, withOutput });
}

std::vector<std::vector<juce::uint8>> VirtualMidiBackend::foreignReceived() const
{
    std::lock_guard<std::mutex> guard (namesLock);
    return foreignMessages;
}

void VirtualMidiBackend::foreignOutputReceived (const juce::MidiMessage& message)
{
    std::lock_guard<std::mutex> guard (namesLock);
    foreignMessages.push_back (rawBytes (message));
}

void VirtualMidiBackend::deviceReceived (const std::shared_ptr<VirtualMetronome>& device, juce::uint64 generation,
                                         const juce::MidiMessage& message)
{
    // A port opened before the device left the bus leads nowhere.
    if (device->generation() != generation)
        return;

    MidiAnswer answer;
    // The answer is computed inside the device's update, so recording the message and reading the
    // fault settings happen as one step on the state.
    device->update ([&] (DeviceState& state) { answer = answerMidiMessage (state, rawBytes (message)); });

    auto due = Clock::now();

    for (auto& reply : answer.messages)
    {
        // Delays add up: replies with delays 0 and 20 ms fall due at now and now + 20 ms, so each
        // delay counts from the previous reply.
        due += std::chrono::milliseconds (reply.delayMs);
        enqueue (due, { device, generation, std::move (reply.bytes) });
    }

    // The restart is started only after the replies are queued.
    if (answer.restartIntoBootloader)
        device->beginRestart (true);
}

void VirtualMidiBackend::sendUnasked (const std::shared_ptr<VirtualMetronome>& device, std::vector<juce::uint8> bytes,
                                      int delayMs)
{
    // Uses the device's current generation, so an unasked message is dropped if the device leaves
    // the bus before it falls due.
    enqueue (Clock::now() + std::chrono::milliseconds (delayMs), { device, device->generation(), std::move (bytes) });
}

void VirtualMidiBackend::enqueue (Clock::time_point due, Pending item)
{
    {
        std::lock_guard<std::mutex> guard (queueLock);
        // Inserted outside any port lock; the notify below wakes the loop, which may now have an
        // earlier deadline to wait for.
        queue.insert ({ due, std::move (item) });
    }

    queueChanged.notify_all();
}

void VirtualMidiBackend::deliverLoop()
{
    std::unique_lock<std::mutex> guard (queueLock);

    for (;;)
    {
        if (quitting)
            return;

        if (queue.empty())
        {
            // Each pass re-checks quitting and the head of the queue after waking, which covers
            // spurious wake-ups and new items.
            queueChanged.wait (guard);
            continue;
        }

        if (Clock::now() < queue.begin()->first)
        {
            // Wakes when the head falls due or when enqueue signals; the time is read again on the
            // next pass.
            queueChanged.wait_until (guard, queue.begin()->first);
            continue;
        }

        auto item = std::move (queue.begin()->second);
        queue.erase (queue.begin());
        // queueLock is released during delivery, so enqueue calls from callbacks or other threads
        // do not block on this thread.
        guard.unlock();
        deliver (item);
        guard.lock();
    }
}

void VirtualMidiBackend::deliver (const Pending& item)
{
    // A device that left the bus sends nothing more.
    if (item.device->generation() != item.generation)
        return;

    // Holding inputsLock for the whole loop keeps the list stable and lets stop() and the
    // destructor wait for a callback in progress.
    std::lock_guard<std::mutex> guard (inputsLock);

    for (auto* input : inputs)
        input->deliver (item);
}
} // namespace Korvane::Sim
