/*
 * Turns a DeviceInfo into the user-facing DeviceStatus. update rebuilds the status from scratch on
 * every call, picks one status line, and sets the connected and firmware flags that isUsable and
 * isNormal read. The tracker's deviceSeenAtLastDetection flag carries across calls, so a device
 * that vanishes is reported as disconnected once.
 */
#include "device/DeviceStatus.h"

#include "base/ModelTable.h"

namespace Korvane
{
namespace
{
    juce::String connectedText (const DeviceStatus& s)
    {
        auto text = modelDisplayName (s.device.modelType) + " connected. "
                  + (s.firmwareInvalid ? juce::String ("Invalid firmware - please update")
                                       : "Firmware version " + s.device.firmwareVersion.text);

        // Bootloader mode takes the second line even when the firmware is also too old.
        if (s.device.inBootloader)
            text += "\n(connected in bootloader mode)";
        else if (s.firmwareTooOld)
            text += "\nThis software only works with version " + juce::String (minimumFirmwareText)
                  + " and newer, please update.";

        return text;
    }
} // namespace

const DeviceStatus& DeviceStatusTracker::update (const DeviceInfo& info, const juce::String& detectionError)
{
    // The old flag is read before it is cleared, and only the connected branch sets it again, so
    // the second empty detection in a row shows "No device connected."
    const bool deviceWasSeen = deviceSeenAtLastDetection;
    deviceSeenAtLastDetection = false;
    status = {};
    status.device = info;
    status.device.modelType = normaliseModelType (info.modelType);
    // The version is rebuilt from its number alone, so its text and validity follow that number.
    status.device.firmwareVersion.setFromNumber (info.firmwareVersion.number);

    if (status.device.modelType == unknownModel)
    {
        if (info.connectionError)
            status.text = "Error while connecting to the device: " + detectionError
                        + "\nPlease try again. If this persists, try restarting this application.";
        else
            status.text = deviceWasSeen ? disconnectedText : "No device connected.";

        return status;
    }

    // Multiple devices leave connected false, so the status is not usable and the next empty
    // detection is not reported as a disconnection.
    if (info.multipleDevices)
    {
        status.text = "Multiple Korvane devices are connected, please connect one device only and refresh.";
        return status;
    }

    deviceSeenAtLastDetection = status.connected = true;
    status.firmwareInvalid = ! status.device.firmwareVersion.isValid();

    // The oldest build of the minimum version is its alpha.
    FirmwareVersion minimum;
    // Appending "-alpha" makes the minimum the earliest 5.0 build, so an alpha of 5.0 is not too
    // old.
    minimum.setFromText (juce::String (minimumFirmwareText) + "-alpha");
    status.firmwareTooOld = compareVersions (status.device.firmwareVersion.number, minimum.number) < 0;
    status.text = connectedText (status);
    return status;
}
} // namespace Korvane
