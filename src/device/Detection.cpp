// Finding and identifying the device: through its bootloader, its vendor interface
// or its MIDI ports, in that order.
#include "firmware/FirmwareUpgrader.h"

#include "InstallFacts.h"

namespace Korvane
{
namespace
{
    const juce::String noDeviceFound { "No device found" };

    // Without its udev rule a device's node is root's, and libusb's open is refused
    // with its access error: the device is there, but this user may not use it.
    juce::String withAccessHint (const juce::String& message)
    {
        return message + ". The system denied access to the device because its access rule is missing: install the "
             + InstallFacts::packageName + " package, which puts the rule in " + InstallFacts::udevRulePath
             + ", then plug the device in again.";
    }
} // namespace

void FirmwareUpgrader::resetDetection()
{
    connectionMode = ConnectionMode::None;
    modelType = 0;
    firmwareVersion = invalidFirmwareNumber;
}

void FirmwareUpgrader::probeInDetectionOrder()
{
    resetDetection();

    if (probeBootloader())
        connectionMode = ConnectionMode::Bootloader;
    else if (probeUsb())
        connectionMode = ConnectionMode::Usb;
    else if (probeMidi())
        connectionMode = ConnectionMode::Midi;
}

DeviceInfo FirmwareUpgrader::detectDevice()
{
    DeviceInfo info;
    probeInDetectionOrder();

    if (connectionMode == ConnectionMode::None)
    {
        // A refused open is told over the later probes' "No device found", with what
        // the refused probe said.
        if (bootloaderLink.getLastResult() == usbErrorAccess)
            lastError = withAccessHint (errorTextFor (LinkResult::Failed));
        else if (usbLink->getLastResult() == usbErrorAccess)
            lastError = withAccessHint (noDeviceFound);

        info.connectionError = (lastError != noDeviceFound);
        // Release whatever a failed probe left open: the device is not held while idle.
        closeLinks();
        return info;
    }

    info.modelType = normaliseModelType (modelType);
    info.oldBootloader = connectionMode == ConnectionMode::Midi && midi.hasOldBootloader();
    info.firmwareVersion.setFromNumber (firmwareVersion);
    info.reportedNumber = firmwareVersion;
    info.inBootloader = (connectionMode == ConnectionMode::Bootloader);
    info.multipleDevices = multipleDevicesAttached();

    closeLinks();
    return info;
}

bool FirmwareUpgrader::checkDeviceUnchanged()
{
    const auto seenModel = normaliseModelType (modelType);
    const auto seenVersion = firmwareVersion;
    const auto seenMode = connectionMode;

    probeInDetectionOrder();

    if (connectionMode == ConnectionMode::None)
        lastError = "The device was disconnected";
    else if (normaliseModelType (modelType) != seenModel)
        lastError = "The device has changed - please start over";
    else if (firmwareVersion != seenVersion)
        lastError = "The device firmware version has changed - please start over";
    else if (connectionMode != seenMode)
        lastError = "The device was restarted unexpectedly - please start over";
    else
        return true;

    return false;
}

// One device in normal mode shows one vendor interface and one MIDI port; two of
// either mean two devices. The extra probes may overwrite the detection members.
bool FirmwareUpgrader::multipleDevicesAttached()
{
    switch (connectionMode)
    {
        case ConnectionMode::Bootloader:
            return bootloaderLink.getDeviceCount() > 1 || probeUsb() || probeMidi();
        case ConnectionMode::Usb:
            if (usbLink->getDeviceCount() > 1)
                return true;
            return midi.openPorts() && midi.getPortMatchCount() > 1;
        case ConnectionMode::Midi:
            return midi.getPortMatchCount() > 1;
        case ConnectionMode::None:
        default:
            return false;
    }
}

bool FirmwareUpgrader::probeBootloader()
{
    if (const auto r = bootloaderLink.reconnect(); r != LinkResult::Ok)
    {
        lastError = r == LinkResult::NotConnected ? noDeviceFound : errorTextFor (r);
        return false;
    }

    juce::uint16 model = 0;

    if (const auto r = bootloaderLink.queryValue (0x10, model); r != LinkResult::Ok)
    {
        lastError = errorTextFor (r);
        return false;
    }

    modelType = normaliseModelType (model);

    if (modelType == unknownModel)
    {
        lastError = "Unknown device connected, please contact support";
        return false;
    }

    juce::uint16 version = 0;

    if (const auto r = bootloaderLink.queryValue (0x11, version); r != LinkResult::Ok)
    {
        lastError = errorTextFor (r);
        return false;
    }

    firmwareVersion = version;
    return true;
}

bool FirmwareUpgrader::probeUsb()
{
    // An open link is re-checked with the presence command, a closed one opened; a link
    // whose USB library did not start finds nothing either.
    if (! usbLink->reconnect())
    {
        lastError = noDeviceFound;
        return false;
    }

    if (! usbLink->identify (modelType, firmwareVersion))
    {
        lastError = "Failed to communicate with the device via USB, please try again and contact support";
        return false;
    }

    return true;
}

bool FirmwareUpgrader::probeMidi()
{
    if (! midi.openPorts())
    {
        lastError = noDeviceFound;
        return false;
    }

    juce::int16 version = -1;

    if (! midi.identify (version, modelType) && ! midi.identify (version, modelType))
    {
        lastError = "Failed to communicate with the device via USB-MIDI";
        return false;
    }

    firmwareVersion = (juce::uint16) version;
    return true;
}

void FirmwareUpgrader::closeLinks()
{
    bootloaderLink.close();
    usbLink->close();
}
} // namespace Korvane
