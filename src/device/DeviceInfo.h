#pragma once

#include "base/FirmwareVersion.h"

namespace Korvane
{
/** How the device was last reached. */
enum class ConnectionMode
{
    None = 0,
    Midi = 1,
    Usb = 2,
    Bootloader = 3
};

/** What a detection found. */
struct DeviceInfo
{
    int modelType = 0;                // 1, 16, or 0
    FirmwareVersion firmwareVersion;  // in bootloader mode: the version the bootloader holds
    juce::uint16 reportedNumber = invalidFirmwareNumber; // as reported; a channel-3 number has no text above
    bool inBootloader = false;
    bool oldBootloader = false;       // reached through MIDI only, and only by the legacy request
    bool multipleDevices = false;
    bool connectionError = false;     // nothing detected, but something answered and then failed
    bool accessDenied = false;        // nothing detected, and the system refused to open a device
};
} // namespace Korvane
