#include "SimulatedPlatform.h"

#include "firmware/FirmwareVersion.h"
#include "ui/NativeDialogs.h"

namespace Korvane::Sim
{
namespace
{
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

    if (const auto model = valueOf (arguments, "--model"); model.isNotEmpty())
        options.modelType = model.getIntValue();

    if (const auto firmware = valueOf (arguments, "--firmware"); firmware.isNotEmpty())
        options.firmwareText = firmware;

    if (const auto devices = valueOf (arguments, "--devices"); devices.isNotEmpty())
        options.deviceCount = juce::jlimit (0, 4, devices.getIntValue());

    options.bootloaderMode = arguments.contains ("--bootloader");
    options.oldBootloader = arguments.contains ("--old-bootloader");
    return options;
}

SimulatedPlatformServices::SimulatedPlatformServices (const SimulatorOptions& options)
    : dialogs (std::make_unique<NativeDialogPresenter>()),
      browser (std::make_unique<DefaultBrowserOpener>())
{
    for (int i = 0; i < options.deviceCount; ++i)
    {
        DeviceState state;
        state.modelType = options.modelType;
        state.firmwareVersion = state.versionWord = Korvane::parseVersion (options.firmwareText);
        state.bootloaderMode = options.bootloaderMode && i == 0;
        state.oldBootloader = options.oldBootloader;
        state.restartDelayMs = options.restartDelayMs;
        state.eeprom = typicalEeprom();
        bus.attach (state);
    }

    view = std::make_unique<Platform> (Platform { usb, midi, juce::URL ("http://127.0.0.1:9/"), *dialogs, *browser });
}

SimulatedPlatformServices::~SimulatedPlatformServices() = default;
} // namespace Korvane::Sim
