#include "device/JuceMidiBackend.h"

#include "device/MidiListWatcher.h"

namespace Korvane
{
namespace
{
    /** JUCE's ALSA client is a shared instance created and released without a lock; the
        job thread looks for the ports while the message thread's watcher lists them, so
        every call that lists, opens, closes or sends goes through this lock. */
    juce::CriticalSection& alsaClientLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    juce::Array<juce::MidiDeviceInfo> listInputs()
    {
        const juce::ScopedLock sl (alsaClientLock());
        return juce::MidiInput::getAvailableDevices();
    }

    juce::Array<juce::MidiDeviceInfo> listOutputs()
    {
        const juce::ScopedLock sl (alsaClientLock());
        return juce::MidiOutput::getAvailableDevices();
    }

    class JuceOutputPort final : public MidiOutputPort
    {
    public:
        explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> port) : output (std::move (port)) {}

        ~JuceOutputPort() override
        {
            const juce::ScopedLock sl (alsaClientLock());
            output.reset();
        }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            const juce::ScopedLock sl (alsaClientLock());
            output->sendMessageNow (message);
        }

    private:
        std::unique_ptr<juce::MidiOutput> output;
    };

    /** JUCE's stop() only clears a flag, so a callback already running on the MIDI
        thread may still be inside the user's callback. This gate forwards messages under
        a lock while open, and stop() closes it under the same lock. */
    class CallbackGate final : public juce::MidiInputCallback
    {
    public:
        explicit CallbackGate (juce::MidiInputCallback& target) : callback (target) {}

        void setOpen (bool shouldBeOpen)
        {
            const juce::ScopedLock sl (lock);
            open = shouldBeOpen;
        }

        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
        {
            const juce::ScopedLock sl (lock);

            if (open)
                callback.handleIncomingMidiMessage (source, message);
        }

        void handlePartialSysexMessage (juce::MidiInput* source, const juce::uint8* data,
                                        int numBytesSoFar, double timestamp) override
        {
            const juce::ScopedLock sl (lock);

            if (open)
                callback.handlePartialSysexMessage (source, data, numBytesSoFar, timestamp);
        }

    private:
        juce::MidiInputCallback& callback;
        juce::CriticalSection lock;
        bool open = false;
    };

    class JuceInputPort final : public MidiInputPort
    {
    public:
        JuceInputPort (const juce::String& identifier, juce::MidiInputCallback& callback)
            : gate (std::make_unique<CallbackGate> (callback))
        {
            const juce::ScopedLock sl (alsaClientLock());
            input = juce::MidiInput::openDevice (identifier, gate.get());
        }

        ~JuceInputPort() override
        {
            stop();
            const juce::ScopedLock sl (alsaClientLock());
            input.reset(); // before the gate it calls into
        }

        bool isOpen() const { return input != nullptr; }

        void start() override
        {
            gate->setOpen (true);
            input->start();
        }

        void stop() override
        {
            if (input != nullptr)
                input->stop();

            gate->setOpen (false);
        }

    private:
        std::unique_ptr<CallbackGate> gate;
        std::unique_ptr<juce::MidiInput> input;
    };
} // namespace

juce::Array<juce::MidiDeviceInfo> JuceMidiBackend::availableInputs() { return listInputs(); }
juce::Array<juce::MidiDeviceInfo> JuceMidiBackend::availableOutputs() { return listOutputs(); }

std::unique_ptr<MidiOutputPort> JuceMidiBackend::openOutput (const juce::String& identifier)
{
    std::unique_ptr<juce::MidiOutput> port;
    {
        const juce::ScopedLock sl (alsaClientLock());
        port = juce::MidiOutput::openDevice (identifier);
    }

    if (port == nullptr)
        return nullptr;

    return std::make_unique<JuceOutputPort> (std::move (port));
}

std::unique_ptr<MidiInputPort> JuceMidiBackend::openInput (const juce::String& identifier,
                                                           juce::MidiInputCallback& callback)
{
    auto port = std::make_unique<JuceInputPort> (identifier, callback);

    if (! port->isOpen())
        return nullptr;

    return port;
}

std::unique_ptr<MidiListSubscription> JuceMidiBackend::subscribeToDeviceListChanges (std::function<void()> onChange)
{
    return std::make_unique<MidiListWatcher> (listInputs, listOutputs, std::move (onChange));
}
} // namespace Korvane
