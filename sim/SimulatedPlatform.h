#pragma once

#include "FirmwareServiceStub.h"
#include "VirtualDeviceBus.h"
#include "VirtualMidiBackend.h"
#include "VirtualUsbBackend.h"

#include "app/PlatformServices.h"

namespace Korvane::Sim
{
/** What the simulator edition puts on its virtual bus. */
struct SimulatorOptions
{
    int modelType = 1;
    juce::String firmwareText { "5.2" };
    bool bootloaderMode = false;
    bool oldBootloader = false;
    int deviceCount = 1;
    int restartDelayMs = 1500; // feels like hardware
    juce::StringArray publishedFirmware { "5.2", "5.3" }; // what the loopback service lists
    juce::String newestTool { "0.5.0" };                  // what it names as the newest tool
    juce::File deviceState;                                // where the first device's memory is kept, if anywhere
    juce::String serviceStall;                             // "silent" or "trickle": every reply of the service stalls

    /** Reads --model=1|16, --firmware=5.2, --bootloader, --old-bootloader, --devices=N,
        --service-firmware=5.2,5.3, --newest-tool=0.5.0 and --device-state=FILE. */
    static SimulatorOptions fromArguments (const juce::StringArray& arguments);
};

/** A machine with virtual metronomes on its USB bus and MIDI ports, and native dialogs. */
class SimulatedPlatformServices final : public PlatformServices
{
public:
    explicit SimulatedPlatformServices (const SimulatorOptions& options);
    ~SimulatedPlatformServices() override;

    const Platform& platform() const override { return *view; }
    VirtualDeviceBus& getBus() { return bus; }
    FirmwareServiceStub& getService() { return service; }

private:
    /** Loads the first device's memory; a file that cannot be read is never overwritten. */
    void loadDeviceState (DeviceState& state);
    void applyServiceStall (const juce::String& stall);

    juce::File deviceStateFile;
    FirmwareServiceStub service;
    VirtualDeviceBus bus;
    VirtualUsbBackend usb { bus };
    VirtualMidiBackend midi { bus };
    std::unique_ptr<DialogPresenter> dialogs;
    std::unique_ptr<BrowserOpener> browser;
    std::unique_ptr<Platform> view;
};
} // namespace Korvane::Sim
