#pragma once

#include "device/BootloaderLink.h"
#include "device/DeviceInfo.h"
#include "device/MIDISysExComm.h"
#include "device/ModelTable.h"
#include "firmware/FirmwareCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Korvane
{
/** The one object that does long work on the device (firmware update, click upload,
    click deletion) on its own thread behind a modal progress window. It also owns
    the bootloader link, the MIDI link and the detection state, which the panel uses
    between jobs on the message thread; the two never overlap, because the panel
    keeps its controls disabled while a job runs. */
class FirmwareUpgrader : public juce::ThreadWithProgressWindow
{
public:
    /** Reports the end of a job on the message thread; the message is empty on success. */
    using CompletionCallback = std::function<void (bool success, const juce::String& message)>;

    struct Callbacks
    {
        CompletionCallback firmwareDone;
        CompletionCallback clickUploadDone;
        CompletionCallback clickDeletionDone;
    };

    /** With a null link the runner creates and owns its own normal-mode link. */
    FirmwareUpgrader (UsbBackend& usb, MidiBackend& midiBackend, const juce::URL& serviceBase,
                      Callbacks callbacks, UsbLink* panelLink);
    ~FirmwareUpgrader() override;

    // Detection
    DeviceInfo detectDevice();
    bool probeBootloader();
    bool probeUsb();
    bool probeMidi();
    void closeLinks();

    // Firmware service
    /** Fetches the catalogue for the detected model; false leaves the message in lastError. */
    bool fetchCatalogue();
    juce::StringArray getVersionTexts() const { return catalogue.versionTexts(); }
    /** Downloads and checks the package of a catalogue version, reporting progress;
        false leaves the message in lastError and no package in memory. */
    bool downloadSelected (const juce::String& versionText);
    /** Tells the service which device was updated from which version to which. Silent. */
    void reportUsage (const juce::String& newVersionText);
    FirmwareCatalogue& getCatalogue() { return catalogue; }

    /** The user message for a link result, with this runner's bootloader support info. */
    juce::String errorTextFor (LinkResult result) const;

    int getModelType() const { return normaliseModelType (modelType); }
    FirmwareVersion getFirmwareVersion() const;
    const juce::String& getLastError() const { return lastError; }
    ConnectionMode getConnectionMode() const { return connectionMode; }
    bool isInBootloader() const { return connectionMode == ConnectionMode::Bootloader; }

    BootloaderLink& getBootloaderLink() { return bootloaderLink; }
    UsbLink& getUsbLink() { return *usbLink; }
    MIDISysExComm& getMidi() { return midi; }

    static constexpr int stopTimeoutMs = 1000;

private:
    void run() override;
    void threadComplete (bool userPressedCancel) override;

    bool multipleDevicesAttached();
    void styleProgressWindow();

    enum class JobKind
    {
        None = 0,
        FirmwareUpdate = 1,
        ClickUpload = 2,
        ClickDeletion = 3
    };

    JobKind jobKind = JobKind::None;
    BootloaderLink bootloaderLink;
    FirmwareCatalogue catalogue;
    MIDISysExComm midi;
    const juce::URL serviceBase;
    std::unique_ptr<UsbLink> ownUsbLink;
    UsbLink* usbLink = nullptr;
    Callbacks callbacks;

    juce::String lastError;
    int modelType = 0;
    juce::uint16 firmwareVersion = invalidFirmwareNumber;
    ConnectionMode connectionMode = ConnectionMode::None;
    bool succeeded = true;

    JUCE_DECLARE_NON_COPYABLE (FirmwareUpgrader)
};
} // namespace Korvane
