#pragma once

#include "base/ModelTable.h"
#include "device/BootloaderLink.h"
#include "device/DeviceInfo.h"
#include "device/MIDISysExComm.h"

namespace Korvane
{
/** The device as the tool reaches it: its three links (the bootloader link, the MIDI
    link and the normal-mode link its owner lends), which of them found it last, what
    it said it is, and why the last detection failed. Detection and the check that the
    device is the one the user saw live here; jobs use the links through it.

    Its owner keeps the MIDI port lists current (refreshPortLists), before each
    detection or when a DeviceWatcher tells of a change. Used by one thread at a time:
    the message thread between jobs, a job's thread during one. */
class DeviceSession
{
public:
    /** `normalLink` is borrowed: the window's settings channel, or a link of a test's. */
    DeviceSession (UsbBackend& usb, MidiBackend& midiBackend, UsbLink& normalLink);
    ~DeviceSession();

    /** Finds the device through its bootloader, its vendor interface or its MIDI ports,
        in that order, and releases every link afterwards. */
    DeviceInfo detect();
    /** Detects again and compares with the last detection; false leaves the reason in
        lastError() (gone, another model, another firmware version, another mode). */
    bool checkUnchanged();

    bool probeBootloader();
    bool probeUsb();
    bool probeMidi();
    /** Identifies a device in its bootloader anew; true when found (the mode becomes
        Bootloader), false with the probe's message in lastError(). */
    bool identifyBootloader();
    /** Forgets how the device was reached, so that nothing more is sent to it before it
        is connected again. */
    void forgetConnection() { connectionMode = ConnectionMode::None; }
    void closeLinks();

    /** Re-reads the MIDI port lists (the job thread does it itself while it waits for a
        restarted device). */
    void refreshPortLists() { midiLink.refreshDeviceLists(); }

    /** The user message for a link result, with the bootloader link's support info. */
    juce::String errorTextFor (LinkResult result) const;

    int modelType() const { return normaliseModelType (model); }
    juce::uint16 firmwareNumber() const { return firmware; }
    ConnectionMode mode() const { return connectionMode; }
    /** Why the last detection or probe failed; a job keeps messages of its own. */
    const juce::String& lastError() const { return detectionError; }

    BootloaderLink& bootloader() { return bootloaderLink; }
    UsbLink& normal() { return normalLink; }
    MIDISysExComm& midi() { return midiLink; }

private:
    void resetDetection();
    /** Bootloader, then vendor interface, then MIDI; sets the mode to the first found. */
    void probeInDetectionOrder();
    bool multipleDevicesAttached();
    /** A probe found the device's interface claimed by another program (or link). */
    bool heldByAnotherProgram() const;

    BootloaderLink bootloaderLink;
    UsbLink& normalLink;
    MIDISysExComm midiLink;

    juce::String detectionError;
    int model = 0;
    juce::uint16 firmware = invalidFirmwareNumber;
    ConnectionMode connectionMode = ConnectionMode::None;

    JUCE_DECLARE_NON_COPYABLE (DeviceSession)
};
} // namespace Korvane
