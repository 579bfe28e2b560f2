#include "device/DeviceSession.h"

#include "InstallFacts.h"

namespace Korvane
{
namespace
{
    const juce::String noDeviceFound { "No device found" };
    const juce::String inUseByAnotherProgram { "Another program is using the device. Close it (another window or "
                                               "command of this tool, for example), then try again" };

   #if JUCE_WINDOWS
    // Windows lets libusb reach a device only through the WinUSB driver: on a device
    // bound to no driver (or another one) libusb can neither open it nor claim its
    // interface, and answers "not supported".
    constexpr int refusedBySystem = usbErrorNotSupported;

    juce::String withAccessHint (const juce::String& message)
    {
        return message + ". Windows did not let this program reach the device because the WinUSB driver is not bound to "
                         "it: bind WinUSB to the device (the README's \"On Windows\" section shows how), then plug the "
                         "device in again.";
    }
   #else
    // Without its udev rule a device's node is root's, and libusb's open is refused
    // with its access error: the device is there, but this user may not use it.
    constexpr int refusedBySystem = usbErrorAccess;

    juce::String withAccessHint (const juce::String& message)
    {
        return message + ". The system denied access to the device because its access rule is missing: install the "
             + InstallFacts::packageName + " package, which puts the rule in " + InstallFacts::udevRulePath
             + ", then plug the device in again.";
    }
   #endif
} // namespace

DeviceSession::DeviceSession (UsbBackend& usb, MidiBackend& midiBackend, UsbLink& link)
    : bootloaderLink (usb), normalLink (link), midiLink (midiBackend)
{
}

DeviceSession::~DeviceSession() = default;

juce::String DeviceSession::errorTextFor (LinkResult result) const
{
    return Korvane::errorTextFor (result, bootloaderLink);
}

void DeviceSession::resetDetection()
{
    connectionMode = ConnectionMode::None;
    model = 0;
    firmware = invalidFirmwareNumber;
}

void DeviceSession::probeInDetectionOrder()
{
    resetDetection();

    // A device another program holds is left alone: its MIDI ports would still answer,
    // and a job started through them would pull the device from under that program.
    if (probeBootloader())
        connectionMode = ConnectionMode::Bootloader;
    else if (heldByAnotherProgram())
        return;
    else if (probeUsb())
        connectionMode = ConnectionMode::Usb;
    else if (heldByAnotherProgram())
        return;
    else if (probeMidi())
        connectionMode = ConnectionMode::Midi;
}

bool DeviceSession::heldByAnotherProgram() const
{
    return bootloaderLink.getLastResult() == usbErrorBusy || normalLink.getLastResult() == usbErrorBusy;
}

DeviceInfo DeviceSession::detect()
{
    DeviceInfo info;
    probeInDetectionOrder();

    if (connectionMode == ConnectionMode::None)
    {
        // A refused open is told over the later probes' "No device found", with what
        // the refused probe said.
        if (heldByAnotherProgram())
            detectionError = inUseByAnotherProgram;
        else if (bootloaderLink.getLastResult() == refusedBySystem)
            detectionError = withAccessHint (errorTextFor (LinkResult::Failed));
        else if (normalLink.getLastResult() == refusedBySystem)
            detectionError = withAccessHint (noDeviceFound);

        info.connectionError = (detectionError != noDeviceFound);
        info.accessDenied = ! heldByAnotherProgram()
                         && (bootloaderLink.getLastResult() == usbErrorAccess || normalLink.getLastResult() == usbErrorAccess);
        // Release whatever a failed probe left open: the device is not held while idle.
        closeLinks();
        return info;
    }

    info.modelType = normaliseModelType (model);
    info.oldBootloader = connectionMode == ConnectionMode::Midi && midiLink.hasOldBootloader();
    info.firmwareVersion.setFromNumber (firmware);
    info.reportedNumber = firmware;
    info.inBootloader = (connectionMode == ConnectionMode::Bootloader);
    info.multipleDevices = multipleDevicesAttached();

    closeLinks();
    return info;
}

bool DeviceSession::checkUnchanged()
{
    const auto seenModel = normaliseModelType (model);
    const auto seenVersion = firmware;
    const auto seenMode = connectionMode;

    probeInDetectionOrder();

    if (connectionMode == ConnectionMode::None)
        detectionError = heldByAnotherProgram() ? inUseByAnotherProgram : juce::String ("The device was disconnected");
    else if (normaliseModelType (model) != seenModel)
        detectionError = "The device has changed - please start over";
    else if (firmware != seenVersion)
        detectionError = "The device firmware version has changed - please start over";
    else if (connectionMode != seenMode)
        detectionError = "The device was restarted unexpectedly - please start over";
    else
        return true;

    return false;
}

// One device in normal mode shows one vendor interface and one MIDI port; two of
// either mean two devices. The extra probes may overwrite the detection members.
bool DeviceSession::multipleDevicesAttached()
{
    switch (connectionMode)
    {
        case ConnectionMode::Bootloader:
            return bootloaderLink.getDeviceCount() > 1 || probeUsb() || probeMidi();
        case ConnectionMode::Usb:
            if (normalLink.getDeviceCount() > 1)
                return true;
            return midiLink.openPorts() && midiLink.getPortMatchCount() > 1;
        case ConnectionMode::Midi:
            return midiLink.getPortMatchCount() > 1;
        case ConnectionMode::None:
        default:
            return false;
    }
}

bool DeviceSession::probeBootloader()
{
    if (const auto r = bootloaderLink.reconnect(); r != LinkResult::Ok)
    {
        detectionError = r == LinkResult::NotConnected ? noDeviceFound : errorTextFor (r);
        return false;
    }

    juce::uint16 reportedModel = 0;

    if (const auto r = bootloaderLink.queryValue (0x10, reportedModel); r != LinkResult::Ok)
    {
        detectionError = errorTextFor (r);
        return false;
    }

    model = normaliseModelType (reportedModel);

    if (model == unknownModel)
    {
        detectionError = "Unknown device connected, please contact support";
        return false;
    }

    juce::uint16 version = 0;

    if (const auto r = bootloaderLink.queryValue (0x11, version); r != LinkResult::Ok)
    {
        detectionError = errorTextFor (r);
        return false;
    }

    firmware = version;
    return true;
}

bool DeviceSession::probeUsb()
{
    // An open link is re-checked with the presence command, a closed one opened; a link
    // whose USB library did not start finds nothing either.
    if (! normalLink.reconnect())
    {
        detectionError = noDeviceFound;
        return false;
    }

    if (! normalLink.identify (model, firmware))
    {
        detectionError = "Failed to communicate with the device via USB, please try again and contact support";
        return false;
    }

    return true;
}

bool DeviceSession::probeMidi()
{
    if (! midiLink.openPorts())
    {
        detectionError = noDeviceFound;
        return false;
    }

    juce::int16 version = -1;

    if (! midiLink.identify (version, model) && ! midiLink.identify (version, model))
    {
        detectionError = "Failed to communicate with the device via USB-MIDI";
        return false;
    }

    firmware = (juce::uint16) version;
    return true;
}

bool DeviceSession::identifyBootloader()
{
    resetDetection();

    if (probeBootloader())
        connectionMode = ConnectionMode::Bootloader;

    return connectionMode == ConnectionMode::Bootloader;
}

void DeviceSession::closeLinks()
{
    bootloaderLink.close();
    normalLink.close();
}
} // namespace Korvane
