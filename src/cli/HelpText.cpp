/*
 * Composes the command line's help: the general text with every command's usage line, the setting
 * forms, the common options, the exit codes and how the system grants access to the device; one
 * command's help chosen by name; and the version text. The `commands` table feeds both the general
 * usage list and the per-command help, so adding an entry there shows it in both. Each text is
 * built on demand as a juce::String from fixed parts and InstallFacts values.
 */
#include "cli/HelpText.h"

#include "InstallFacts.h"
#include "cli/SettingNames.h"

namespace Korvane::Cli
{
namespace
{
    // The tool's installed name, used at the start of every usage line and in the version text.
    const juce::String command (InstallFacts::commandName);

    const char* commonOptions =
        "Options for every command:\n"
        "      --json               print one JSON document on stdout, errors included\n"
        "      --progress=STYLE     how a job shows its progress on stderr: bar, lines, json\n"
        "                           or none (default: a bar on a terminal, lines otherwise)\n"
        "  -q, --quiet              print only errors\n"
        "  -h, --help               print this help and exit\n";

    // `name` is what commandHelp() matches against, `usage` its one-line form, `text` the
    // description and its options.
    struct CommandHelp
    {
        const char* name;
        const char* usage;
        const char* text;
    };

    // The order here is the order in which both help texts print the commands.
    const CommandHelp commands[] = {
        { "devices", "devices [--watch]",
          "Detects the attached metronome: its model, firmware version, mode (normal, bootloader,\n"
          "old bootloader) and the status line the window shows. With several attached, lists each\n"
          "by how it shows on the bus.\n"
          "  --watch            keep watching: print a line for each device that arrives or leaves\n"
          "                     (with --json, one JSON object per line: \"event\" is arrived, left\n"
          "                     or changed, \"status\" the status line, \"device\" its fields) until\n"
          "                     interrupted (Ctrl-C), which exits with 130\n" },
        { "settings show", "settings show",
          "Reads the four special click settings from the device.\n" },
        { "settings set", "settings set NAME=VALUE... [--force]",
          "Writes special click settings; the others stay as the device holds them.\n"
          "  --force            overwrite settings that changed on the device meanwhile\n" },
        { "firmware list", "firmware list",
          "Lists the firmware versions the firmware service offers for the device, newest first.\n" },
        { "firmware check", "firmware check",
          "Compares the device's firmware with the newest one offered: upgrade, downgrade or up to date.\n" },
        { "firmware update", "firmware update [VERSION] [--yes]",
          "Installs VERSION (default: the newest offered) through the device's bootloader.\n"
          "  -y, --yes          do not ask; without it the command asks on the terminal, and\n"
          "                     refuses when there is none\n" },
        { "click prepare", "click prepare FILE -o OUT.wav [--no-fade-in] [--no-fade-out] [--no-normalize] [--no-resample]",
          "Writes exactly the click an upload would send (4096 samples at the device's rate) as a\n"
          "mono 16-bit WAV, to listen to anywhere.\n"
          "  -o, --output OUT   the WAV file to write\n" },
        { "click upload", "click upload FILE --slot U.1|U.2|U.3|U.4 [--no-fade-in] [--no-fade-out] [--no-normalize] [--no-resample]",
          "Turns FILE (WAV, AIFF, FLAC, Ogg, MP3) into a custom click and uploads it into a slot.\n"
          "  --slot SLOT        U.1, U.2, U.3 or U.4\n"
          "  --no-fade-in, --no-fade-out, --no-normalize, --no-resample\n"
          "                     leave out a step of the click's preparation\n" },
        { "factory-reset", "factory-reset --yes",
          "Resets the device to its factory settings: the settings, the presets and the custom clicks.\n"
          "  -y, --yes          do not ask; without it the command asks on the terminal, and\n"
          "                     refuses when there is none\n" },
    };

    juce::String exitCodes()
    {
        // The numbers match the ExitCode enum in CommandResult.h: exitDone, exitFailed, exitUsage,
        // exitNoUsableDevice, exitInterrupted.
        return "Exit codes: 0 done, 1 the operation failed, 2 usage error, 3 no usable device\n"
               "(none, several, an old bootloader, firmware too old), 130 interrupted.\n";
    }

    // How the system lets this user reach the device.
    juce::String deviceAccessNote()
    {
       #if JUCE_WINDOWS
        // Chosen at compile time: Windows builds name the WinUSB driver, others the udev rule.
        return "Windows lets the tool reach the device once the WinUSB driver is bound to it:\n"
               "the README's \"On Windows\" section shows how.\n";
       #else
        // The package name and the rule's path come from InstallFacts, so the text follows the
        // installed layout.
        return juce::String ("The logged-in user may open the device once its udev rule is installed:\nthe ")
             + InstallFacts::packageName + " package puts it in\n" + InstallFacts::udevRulePath + ".\n";
       #endif
    }
} // namespace

juce::String generalHelp()
{
    juce::String text;
    // Only usage lines are listed here; the descriptions appear in commandHelp().
    text << "Usage: " << command << " [COMMAND] [OPTION]...\n"
         << "Configures a Korvane USB metronome (Cadenzor, Pendel II): its click settings,\n"
            "custom clicks and firmware. Without a command it opens the tool's window.\n\n"
            "Commands:\n";

    for (const auto& c : commands)
        text << "  " << c.usage << "\n";

    // --version is added only to the general help, after the options every command shares.
    text << "\nSetting values for settings set:\n" << settingForms() << "\n"
         << commonOptions
         << "      --version            print the version and exit\n\n"
         << exitCodes() << "\n"
         << "'" << command << " COMMAND --help' describes one command.\n\n"
         << deviceAccessNote();
    return text;
}

juce::String commandHelp (const juce::String& name)
{
    juce::String text;

    for (const auto& c : commands)
    {
        // Matches the whole name or its first words: "firmware" selects all three firmware
        // commands, while "firm" selects none, because a space must follow.
        if (name != c.name && ! juce::String (c.name).startsWith (name + " "))
            continue;

        text << "Usage: " << command << " " << c.usage << "\n" << c.text;

        // Only `settings set` appends the accepted value forms.
        if (juce::String (c.name) == "settings set")
            text << "Values:\n" << settingForms();

        text << "\n";
    }

    // An unknown name matches nothing and leaves only the common options and the exit codes.
    return text << commonOptions << "\n" << exitCodes();
}

juce::String versionText()
{
    // The version line comes first, then the license notice.
    return command + " " + InstallFacts::toolVersion + "\n"
         + "License GPL-3.0-or-later <https://www.gnu.org/licenses/gpl-3.0.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}
} // namespace Korvane::Cli
