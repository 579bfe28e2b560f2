/*
 * Builds the simulator edition's virtual machine from its command-line options and drives it while
 * it runs. fromArguments and countLeadingOptions read the simulator's own leading options. The
 * constructor turns them into devices on the bus, published firmware and service faults, loads the
 * first device's memory from the state file, and starts a control reader whose lines reach
 * control() on that reader's thread. control() finds devices in bus order to plug, unplug or
 * replug. The destructor settles the first device and writes its state back to the same file,
 * unless loading it failed.
 */
#include "SimulatedMachine.h"

#include "DeviceStateFile.h"

#include <iostream>

#include "base/FirmwareVersion.h"

namespace Korvane::Sim
{
namespace
{
    // Returns what follows the '=' of the first argument starting with name plus '='. With
    // "--devices=2 --devices=3" the first wins; "--devices=" or no such argument gives an empty
    // string, which every caller treats as absent.
    juce::String valueOf (const juce::StringArray& arguments, const juce::String& name)
    {
        for (const auto& argument : arguments)
            if (argument.startsWith (name + "="))
                return argument.fromFirstOccurrenceOf ("=", false, false);

        return {};
    }
} // namespace

SimulatorOptions SimulatorOptions::fromArguments (const juce::StringArray& arguments)
{
    SimulatorOptions options;

    // getIntValue gives 0 for text that is not a number, so "--model=x" sets model type 0.
    if (const auto model = valueOf (arguments, "--model"); model.isNotEmpty())
        options.modelType = model.getIntValue();

    if (const auto firmware = valueOf (arguments, "--firmware"); firmware.isNotEmpty())
        options.firmwareText = firmware;

    if (const auto devices = valueOf (arguments, "--devices"); devices.isNotEmpty())
        options.deviceCount = juce::jlimit (0, 4, devices.getIntValue());

    if (const auto published = valueOf (arguments, "--service-firmware"); published.isNotEmpty())
        options.publishedFirmware = juce::StringArray::fromTokens (published, ",", "");

    if (const auto newest = valueOf (arguments, "--newest-tool"); newest.isNotEmpty())
        options.newestTool = newest;

    if (const auto stateFile = valueOf (arguments, "--device-state"); stateFile.isNotEmpty())
        options.deviceState = juce::File::getCurrentWorkingDirectory().getChildFile (stateFile);

    if (const auto pipe = valueOf (arguments, "--control"); pipe.isNotEmpty())
        options.controlPipe = juce::File::getCurrentWorkingDirectory().getChildFile (pipe);

    // Read even when absent: an empty value means no stall, and applyServiceStall only warns about
    // values other than silent or trickle.
    options.serviceStall = valueOf (arguments, "--service-stall");
    // Flags must match exactly, so "--bootloader=1" is neither flag.
    options.bootloaderMode = arguments.contains ("--bootloader");
    options.oldBootloader = arguments.contains ("--old-bootloader");
    return options;
}

int SimulatorOptions::countLeadingOptions (int argc, const char* const* argv, int first)
{
    static const juce::StringArray valued { "--model", "--firmware", "--devices", "--service-firmware",
                                            "--newest-tool", "--device-state", "--service-stall",
                                            "--control" };
    static const juce::StringArray flags { "--bootloader", "--old-bootloader" };
    int count = 0;

    // The counter advances only on iterations that do not break. With argv "tool --devices=2
    // --bootloader list" and first 1, it returns 2, so the command starts at index 3. A bare
    // "--model" with no '=' still counts, though fromArguments reads no value from it.
    for (int i = first; i < argc; ++i, ++count)
    {
        const juce::String argument (argv[i]);

        if (! flags.contains (argument) && ! valued.contains (argument.upToFirstOccurrenceOf ("=", false, false)))
            break;
    }

    return count;
}

DeviceState SimulatedMachine::newDeviceState (int index) const
{
    DeviceState state;
    state.modelType = options.modelType;
    // Both words come from the same text, so the normal firmware and the bootloader report the
    // same version.
    state.firmwareVersion = state.versionWord = Korvane::parseVersion (options.firmwareText);
    // Only index 0 may start in its bootloader: with --bootloader --devices=2, device 0 starts in
    // its bootloader and device 1 in normal firmware.
    state.bootloaderMode = options.bootloaderMode && index == 0;
    state.oldBootloader = options.oldBootloader;
    // The tool recognises an old bootloader only on a device it reaches through MIDI.
    state.normalVendorInterface = ! options.oldBootloader;
    // The option's 1500 ms replaces DeviceState's default of 20.
    state.restartDelayMs = options.restartDelayMs;
    state.eeprom = typicalEeprom();
    return state;
}

SimulatedMachine::SimulatedMachine (const SimulatorOptions& chosen)
    : options (chosen), deviceStateFile (options.deviceState)
{
    for (int i = 0; i < options.deviceCount; ++i)
    {
        auto state = newDeviceState (i);

        // Only the first device takes memory from the file; the others keep the typical EEPROM.
        if (i == 0)
            loadDeviceState (state);

        bus.attach (state);
    }

    for (const auto& version : options.publishedFirmware)
        service.publishSample (options.modelType, version);

    service.setToolVersionReply (options.newestTool.toStdString());
    applyServiceStall (options.serviceStall);

    // A default File means no --control was given.
    if (options.controlPipe != juce::File())
    {
        // The callback runs on the reader's own thread; control() works on a copy of the device
        // list taken under the bus's lock.
        controlReader = std::make_unique<SimControl> (options.controlPipe, [this] (const juce::String& line)
        {
            if (! control (line))
                std::cerr << "Unknown control '" << line << "' (plug, unplug, replug or bootloader)" << std::endl;
        });

        // The machine runs on without control when the pipe could not be made or opened.
        if (! controlReader->isOpen())
            std::cerr << "No control: " << controlReader->error() << std::endl;
    }
}

bool SimulatedMachine::control (const juce::String& line)
{
    const auto devices = bus.all();
    std::shared_ptr<VirtualMetronome> onBus, away;

    for (const auto& device : devices)
    {
        // Keeps the first present device in onBus and the first absent one in away. For [A
        // present, B away, C away] this gives onBus A and away B.
        auto& slot = device->usbView().present ? onBus : away;
        slot = slot != nullptr ? slot : device;
    }

    if (line == "plug")
    {
        if (away != nullptr)
            away->plugIn();
        else
            bus.attach (newDeviceState ((int) devices.size()));
    }
    else if (line == "unplug")
    {
        if (onBus != nullptr)
            onBus->unplug();
    }
    else if (line == "replug" || line == "bootloader")
    {
        // Prefers a device on the bus, else the first unplugged one.
        auto device = onBus != nullptr ? onBus : away;

        if (device == nullptr)
        {
            // With no device at all, a new one arrives instead. "bootloader" forces its
            // bootloader, and "replug" forces normal firmware even at index 0.
            auto state = newDeviceState ((int) devices.size());
            state.bootloaderMode = line == "bootloader";
            bus.attach (state);
            return true;
        }

        // Unplugging first lets the later plugIn announce an arrival. For a device already away,
        // it only raises its generation.
        device->unplug();

        // Plugged in with its button held, it starts in its bootloader.
        if (line == "bootloader")
            device->update ([] (DeviceState& s) { s.bootloaderMode = true; });

        device->plugIn();
    }
    else
    {
        return false;
    }

    return true;
}

void SimulatedMachine::applyServiceStall (const juce::String& stall)
{
    // Each recognised stall adds one fault for every endpoint; an empty value adds none.
    if (stall == "silent")
        service.addFault ({ ServiceEndpoint::any, ServiceFault::Kind::silent, 0, {} });
    else if (stall == "trickle")
        service.addFault ({ ServiceEndpoint::any, ServiceFault::Kind::trickle, 0, {} });
    else if (stall.isNotEmpty())
        std::cerr << "Unknown --service-stall=" << stall << " (silent or trickle); the service answers normally" << std::endl;
}

// A file that is not there yet is made on quit; one that cannot be read is left as it
// is and the device starts as the options say.
void SimulatedMachine::loadDeviceState (DeviceState& state)
{
    // With no file named, or none there yet, the device keeps what the options gave it.
    if (deviceStateFile == juce::File() || ! deviceStateFile.existsAsFile())
        return;

    juce::String error;

    if (! readDeviceStateFile (deviceStateFile, state, error))
    {
        std::cerr << "Ignoring device state " << deviceStateFile.getFullPathName() << ": " << error
                  << " (the file is kept as it is)" << std::endl;
        // Forgetting the file stops the destructor from overwriting a file that could not be read.
        deviceStateFile = juce::File();
    }
}

SimulatedMachine::~SimulatedMachine()
{
    // There is nothing to save without a usable file or a device.
    if (deviceStateFile == juce::File() || bus.all().empty())
        return;

    // A device restarting when the tool ends comes back all the same, as the real one does.
    auto& device = *bus.all().front();
    // snapshot() settles, so a restart ended here is recorded as the device coming back.
    device.finishRestartNow();

    // The JSON replaces the whole file; a failed write only warns.
    if (! deviceStateFile.replaceWithText (deviceStateToJson (device.snapshot())))
        std::cerr << "Could not save the device state to " << deviceStateFile.getFullPathName() << std::endl;
}
} // namespace Korvane::Sim
