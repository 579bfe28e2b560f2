#pragma once

#include "FirmwareServiceStub.h"
#include "SimControl.h"
#include "VirtualDeviceBus.h"
#include "VirtualMidiBackend.h"
#include "VirtualUsbBackend.h"

#include "jobs/Environment.h"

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
    juce::File controlPipe;                                // where plug/unplug/replug/bootloader lines come from, if anywhere

    /** Reads --model=1|16, --firmware=5.2, --bootloader, --old-bootloader, --devices=N,
        --service-firmware=5.2,5.3, --newest-tool=0.5.0, --device-state=FILE,
        --service-stall=silent|trickle and --control=FIFO. */
    static SimulatorOptions fromArguments (const juce::StringArray& arguments);
    /** How many of argv[first..argc) are the simulator's own options, from the first on:
        what follows them is a command for the tool. */
    static int countLeadingOptions (int argc, const char* const* argv, int first);
};

/** A machine with virtual metronomes on its USB bus and MIDI ports and a loopback
    firmware service, as the engine sees it. The first device's memory is read from the
    device-state file when the machine is made and written back when it goes, so that
    runs of the simulator edition can be chained on one device. */
class SimulatedMachine
{
public:
    explicit SimulatedMachine (const SimulatorOptions& options);
    ~SimulatedMachine();

    const Environment& environment() const { return env; }
    VirtualDeviceBus& getBus() { return bus; }
    FirmwareServiceStub& getService() { return service; }

    /** One line of the control: "plug" plugs back the first device unplugged (or a new
        one, when all are on the bus), "unplug" unplugs the first one on the bus,
        "replug" does both to it, "bootloader" replugs the first device into its
        bootloader. False for a line that is none of these. Any thread. */
    bool control (const juce::String& line);

private:
    /** Loads the first device's memory; a file that cannot be read is never overwritten. */
    void loadDeviceState (DeviceState& state);
    void applyServiceStall (const juce::String& stall);
    DeviceState newDeviceState (int index) const;

    SimulatorOptions options;
    juce::File deviceStateFile;
    FirmwareServiceStub service;
    VirtualDeviceBus bus;
    VirtualUsbBackend usb { bus };
    VirtualMidiBackend midi { bus };
    Environment env { usb, midi, service.baseUrl(), thisTool() };
    std::unique_ptr<SimControl> controlReader; // last: gone before the bus it changes

    JUCE_DECLARE_NON_COPYABLE (SimulatedMachine)
};
} // namespace Korvane::Sim
