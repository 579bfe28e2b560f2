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
} // namespace Korvane::Cli
