// `settings show` and `settings set`: the panel's load and save, without the boxes.
#include "cli/CommandRunner.h"

#include "cli/SettingNames.h"

namespace Korvane::Cli
{
namespace
{
    constexpr juce::uint8 closingCommand = 0x30; // ends a settings write on the device

    // Builds the JSON form keyed by setting name, for example "Vo.3": {"value": "reduced",
    // "label": "Vo.2 minus 12dB"}.
    juce::var settingsFields (const SpecialSettings& settings)
    {
        juce::DynamicObject::Ptr fields = new juce::DynamicObject();

        for (auto field : allSettingFields)
        {
            const int value = settingValue (settings, field);
            juce::DynamicObject::Ptr entry = new juce::DynamicObject();
            entry->setProperty ("value", settingShortValue (field, value));
            entry->setProperty ("label", settingLabel (field, value));
            fields->setProperty (settingName (field), juce::var (entry.get()));
        }

        return juce::var (fields.get());
    }

    // One line per field: the heading padded to 31 columns, then the panel label; the last line's
    // newline is trimmed.
    juce::String settingsTable (const SpecialSettings& settings)
    {
        juce::String table;

        for (auto field : allSettingFields)
            table << settingHeading (field).paddedRight (' ', 31) << settingLabel (field, settingValue (settings, field))
                  << "\n";

        return table.trimEnd();
    }
} // namespace

// Reads the device's settings once and reports them both as a table in the message and as JSON
// fields next to the device's details.
CommandResult CommandRunner::showSettings()
{
    CommandResult refusal;

    if (! detectDevice (Need::normal, refusal))
        return refusal;

    // The link is closed before the result is checked, so a failed read does not leave the device
    // held.
    const bool read = channel().readSettings();
    channel().close();

    if (! read)
        return CommandResult::failure (exitFailed, "Error while loading settings:\n" + channel().getSettingsError());

    const auto settings = channel().getLoadedConfig().specialSettings();
    CommandResult result;
    result.message = settingsTable (settings);
    return result.set ("settings", settingsFields (settings)).set ("device", deviceFields());
}

CommandResult CommandRunner::setSettings (const CommandRequest& request)
{
    if (request.operands.isEmpty())
        return CommandResult::failure (exitUsage, "settings set needs at least one NAME=VALUE, for example CL.3=user");

    std::vector<SettingChoice> choices;

    // Every operand is parsed before the device is touched, so one bad NAME=VALUE ends the command
    // with a usage error and nothing is written.
    for (const auto& operand : request.operands)
    {
        SettingChoice choice;
        juce::String error;

        if (! parseSettingChoice (operand, choice, error))
            return CommandResult::failure (exitUsage, error);

        choices.push_back (choice);
    }

    CommandResult refusal;

    if (! detectDevice (Need::normal, refusal))
        return refusal;

    // As the panel saves: from what the device holds now, the chosen fields changed;
    // the write judges both results.
    channel().readSettings();
    channel().reconnect();

    // Choices are applied in operand order, so a field named twice takes its last value.
    for (const auto& choice : choices)
        applySettingChoice (channel(), choice);

    // request.force is handed to the write; the message below tells the user that --force
    // overwrites a configuration that changed on the device.
    const auto written = channel().writeSettings (request.force, false);
    channel().close();

    CommandResult result;

    switch (written)
    {
        case writeDone:
            result.message = "Settings saved to device successfully.";
            break;
        case writeNothingToSave:
            result.message = "Nothing to save, settings on the device already matching.";
            break;
        case writeChangedOnDevice:
            // This failure falls through to the closing command and to the settings report below,
            // unlike writeFailed, which returns at once.
            result = CommandResult::failure (exitFailed, "Your device settings have changed, and were not overwritten. "
                                                         "Add --force to overwrite your configuration with this one.");
            break;
        case writeFailed:
        default:
            return CommandResult::failure (exitFailed, "Error while saving settings:\n" + channel().getSettingsError());
    }

    // The panel ends every save that reached the device's write with this command; the
    // command reopens the link, which is closed again so that the device is not held.
    if (written != writeNothingToSave)
    {
        channel().sendCommand (closingCommand);
        channel().close();
    }

    // Reports the working config, meaning the read settings with the choices applied, whether or
    // not they were saved.
    return result.set ("settings", settingsFields (channel().getWorkingConfig().specialSettings()));
}
} // namespace Korvane::Cli
