// `devices`: what detection finds.
#include "cli/CommandRunner.h"

namespace Korvane::Cli
{
namespace
{
    juce::var unidentifiedDevice (const char* mode)
    {
        juce::DynamicObject::Ptr device = new juce::DynamicObject();
        device->setProperty ("mode", mode);
        return juce::var (device.get());
    }
} // namespace

// The tool talks to one device at a time: with several attached, each is listed by how
// it shows on the bus (a bootloader, or a device running its firmware), without opening any.
juce::Array<juce::var> CommandRunner::countAttachedDevices()
{
    session().bootloader().rescan();
    session().normal().rescan();
    const int midiPorts = session().midi().openPorts() ? session().midi().getPortMatchCount() : 0;
    session().closeLinks();

    juce::Array<juce::var> devices;

    for (int i = 0; i < session().bootloader().getDeviceCount(); ++i)
        devices.add (unidentifiedDevice ("bootloader"));

    // A device running its firmware shows one vendor interface and one MIDI port.
    for (int i = 0; i < juce::jmax (session().normal().getDeviceCount(), midiPorts); ++i)
        devices.add (unidentifiedDevice ("normal"));

    return devices;
}

CommandResult CommandRunner::listDevices()
{
    CommandResult refusal;

    if (detectDevice (Need::listed, refusal))
    {
        CommandResult result;
        result.message = status().text;
        result.set ("devices", juce::Array<juce::var> { deviceFields() });
        return result;
    }

    if (! status().device.multipleDevices)
        return refusal.set ("devices", juce::Array<juce::var>());

    // Several devices: found, but none the tool may talk to alone.
    CommandResult several;
    several.message = status().text;
    const auto devices = countAttachedDevices();

    for (const auto& device : devices)
        several.message << "\n- " << (device["mode"] == juce::var ("bootloader") ? "a device in its bootloader"
                                                                                 : "a device running its firmware");

    return several.set ("devices", devices);
}

namespace
{
    /** How long the bus must stay quiet before a change is looked at: one plug brings
        several events (libusb may tell one twice, the MIDI ports follow the device). */
    constexpr int quietMs = 300;
    /** JUCE has no MIDI device notification: the port lists are compared this often. */
    constexpr int midiPollMs = 1000;

    const char* eventName (const DeviceStatus& before, const DeviceStatus& now)
    {
        if (now.connected)
            return "arrived";

        return before.connected ? "left" : "changed";
    }
} // namespace

CommandResult CommandRunner::watchDevices (const std::function<void (const CommandResult& event)>& emit)
{
    const auto usbChanges = env.usb.subscribeToDeviceChanges ([this] { busChanged.signal(); });
    // Without a message loop the MIDI watcher never looks by itself: checkNow() below does.
    const auto midiChanges = env.midi.subscribeToDeviceListChanges ([this] { busChanged.signal(); });
    DeviceStatus shown;

    const auto detectAndTell = [&]
    {
        session().refreshPortLists();
        const auto now = statusTracker.update (session().detect(), session().lastError());

        // The same device seen again, or nothing after nothing, is no event.
        if (interrupted || now.text == shown.text || (! now.connected && ! shown.connected && ! now.device.multipleDevices
                                                      && ! now.device.connectionError))
            return;

        // A device replaced by another in one change leaves before the new one arrives.
        if (shown.connected && now.connected)
        {
            CommandResult left;
            left.message = disconnectedText;
            emit (left.set ("event", "left"));
        }

        CommandResult event;
        event.message = now.text;
        emit (event.set ("event", eventName (shown, now)).set ("device", deviceFields()));
        shown = now;
    };

    detectAndTell();

    while (! interrupted)
    {
        if (! busChanged.wait (midiPollMs))
        {
            if (midiChanges != nullptr)
                midiChanges->checkNow();

            continue;
        }

        while (! interrupted && busChanged.wait (quietMs))
        {
        }

        if (midiChanges != nullptr)
            midiChanges->checkNow(); // what the detection sees now is no later change
        busChanged.reset();
        detectAndTell();
    }

    return interruptedResult ("Stopped watching.");
}
} // namespace Korvane::Cli
