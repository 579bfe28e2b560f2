/*
 * Shared test helpers for talking to virtual devices over the virtual USB backend. UsbRig owns a
 * device bus and a backend built on it, and attaches devices in normal or bootloader mode. The
 * free functions build expected request bytes, pick bootloader commands out of a device's request
 * log, and make the fault rules that tests arm on a device.
 */
#pragma once

#include "VirtualUsbBackend.h"

namespace Korvane::Test
{
/** Virtual devices on a virtual USB bus, for tests that talk to them through the links. */
struct UsbRig
{
    Sim::VirtualDeviceBus bus;
    // Declared after bus, so bus is constructed first and is ready when the backend is built on
    // it.
    Sim::VirtualUsbBackend usb { bus };

    std::shared_ptr<Sim::VirtualMetronome> attachNormal (int model = 1, juce::uint16 firmware = 0x0282)
    {
        Sim::DeviceState s;
        s.modelType = model;
        // The firmware version and the version word both start at the given value.
        s.firmwareVersion = s.versionWord = firmware;
        s.eeprom = Sim::typicalEeprom();
        return bus.attach (s);
    }

    std::shared_ptr<Sim::VirtualMetronome> attachBootloader (int model = 1, juce::uint16 firmware = 0x0282)
    {
        auto device = attachNormal (model, firmware);
        // The device is attached in normal mode first and switched to bootloader mode afterwards.
        device->update ([] (Sim::DeviceState& s) { s.bootloaderMode = true; });
        return device;
    }
};

inline std::vector<juce::uint8> bytes (std::initializer_list<int> values)
{
    std::vector<juce::uint8> result;

    for (auto v : values)
        result.push_back ((juce::uint8) v);

    return result;
}

/** The commands of the bootloader requests a device received from request `from` on. */
inline std::vector<int> bootloaderCommands (const Sim::VirtualMetronome& device, size_t from = 0)
{
    const auto requests = device.snapshot().requests;
    std::vector<int> commands;

    // A request counts as a bootloader request only if it has at least four bytes, 0xA5 first and
    // 0x5A third; its second byte is the command, so {0xA5, 0x21, 0x5A, ...} gives 0x21.
    for (auto i = from; i < requests.size(); ++i)
        if (requests[i].size() >= 4 && requests[i][0] == 0xA5 && requests[i][2] == 0x5A)
            commands.push_back (requests[i][1]);

    return commands;
}

inline Sim::FaultRule replyWord (int command, juce::uint32 word, int occurrence = 0)
{
    // Matches any argument of the command and replaces the reply with word at the given
    // occurrence.
    return { command, Sim::FaultRule::anyArgument, occurrence, Sim::FaultRule::Stage::reply,
             Sim::FaultRule::Kind::wrongReply, word };
}

inline Sim::FaultRule fault (Sim::FaultRule::Kind kind, int command = Sim::FaultRule::anyCommand,
                             Sim::FaultRule::Stage stage = Sim::FaultRule::Stage::reply, int occurrence = 0)
{
    // Matches any argument of the command; the word is 0 because only wrongReply uses it.
    return { command, Sim::FaultRule::anyArgument, occurrence, stage, kind, 0 };
}
} // namespace Korvane::Test
