#pragma once

#include "device/DeviceInfo.h"

namespace Korvane
{
/** The oldest firmware this tool works with (its alpha build included). */
constexpr const char* minimumFirmwareText = "5.0";
/** The status of a device that went away. */
constexpr const char* disconnectedText = "The device was disconnected.";

/** What a detection means to the user: the status line, and what the device allows.
    The same rules serve every front end. */
struct DeviceStatus
{
    DeviceInfo device;            // as detected; the model normalised
    juce::String text;            // the status line
    bool connected = false;       // exactly one supported device answered
    bool firmwareTooOld = false;  // older than minimumFirmwareText
    bool firmwareInvalid = false; // a version number without a name

    /** A device whose firmware this tool works with, in its bootloader or not. */
    bool isUsable() const { return connected && ! firmwareTooOld && ! firmwareInvalid; }
    /** Usable and running its normal firmware: its settings can be read and written. */
    bool isNormal() const { return isUsable() && ! device.inBootloader; }
};

/** Turns each detection into its status. It remembers whether the last detection
    found a device, so that a device that went away is reported as disconnected once,
    and as absent after that. */
class DeviceStatusTracker
{
public:
    /** The status of this detection; `detectionError` is detection's own message, shown
        when something answered and then failed. */
    const DeviceStatus& update (const DeviceInfo& info, const juce::String& detectionError);
    const DeviceStatus& current() const { return status; }

private:
    DeviceStatus status;
    bool deviceSeenAtLastDetection = false;
};
} // namespace Korvane
