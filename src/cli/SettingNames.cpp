/*
 * Maps the four special settings between the panel's names and texts and the integer values the
 * settings code stores. One static table per field supplies the name, the heading and the texts
 * for values 0 and 1. Parsing, labels, short forms and the help text all read from that table.
 * applySettingChoice and settingValue translate to and from the channel's setters and the
 * SpecialSettings fields.
 */
#include "cli/SettingNames.h"

namespace Korvane::Cli
{
namespace
{
    struct FieldFacts
    {
        const char* name;
        const char* heading;
        const char* firstItem;  // the value 0 as the panel names it
        const char* secondItem; // a click sound's value 1; null for a volume
    };

    const FieldFacts& factsOf (SettingField field)
    {
        // Indexed by the enum's integer value, so the rows must stay in SettingField's order: cl3,
        // cl4, vo3, vo4.
        static const FieldFacts facts[] = {
            { "CL.3", "8th note click sound (CL.3)", "Same as CL.2", "User Click U.3" },
            { "CL.4", "16th note click sound (CL.4)", "Same as CL.2", "User Click U.4" },
            { "Vo.3", "8th note click volume (Vo.3)", "Vo.2 minus 12dB", nullptr },
            { "Vo.4", "16th note click volume (Vo.4)", "Vo.2 minus 18dB", nullptr } };
        return facts[(int) field];
    }

    // A null second item is what marks a field as a volume rather than a click sound.
    bool isVolume (SettingField field) { return factsOf (field).secondItem == nullptr; }

    bool findField (const juce::String& name, SettingField& field)
    {
        // Dots are dropped and case is ignored on both sides, so "vo3", " Vo.3 " and "V.o.3" all
        // find vo3.
        const auto wanted = name.trim().removeCharacters (".").toLowerCase();

        for (auto f : allSettingFields)
            if (juce::String (factsOf (f).name).removeCharacters (".").toLowerCase() == wanted)
                return (field = f), true;

        return false;
    }

    bool findValue (SettingField field, const juce::String& text, int& value)
    {
        const auto& facts = factsOf (field);
        const auto wanted = text.trim();

        // Value 0 accepts the panel's text or the short form: "reduced" for a volume, "same" for a
        // click sound.
        if (wanted.equalsIgnoreCase (facts.firstItem) || wanted.equalsIgnoreCase (isVolume (field) ? "reduced" : "same"))
            return (value = 0), true;

        if (! isVolume (field))
        {
            if (wanted.equalsIgnoreCase (facts.secondItem) || wanted.equalsIgnoreCase ("user"))
                return (value = 1), true;

            return false;
        }

        // Only a single digit from 1 to 9 counts as a volume, so "0", "10" and "05" are refused
        // here; 0 is spelled reduced or with its panel text.
        if (wanted.length() == 1 && wanted[0] >= '1' && wanted[0] <= '9')
            return (value = wanted.getIntValue()), true;

        return false;
    }
} // namespace

bool parseSettingChoice (const juce::String& text, SettingChoice& choice, juce::String& error)
{
    if (! text.containsChar ('='))
    {
        error = "'" + text + "' is not NAME=VALUE (for example CL.3=user)";
        return false;
    }

    // Splits at the first '=', so "Vo.3=5=x" gives the name Vo.3 and the value "5=x", which then
    // fails as a value.
    const auto name = text.upToFirstOccurrenceOf ("=", false, false);
    const auto value = text.fromFirstOccurrenceOf ("=", false, false);

    if (! findField (name, choice.field))
    {
        error = "unknown setting '" + name + "': use CL.3, CL.4, Vo.3 or Vo.4";
        return false;
    }

    if (! findValue (choice.field, value, choice.value))
    {
        const auto& facts = factsOf (choice.field);
        // Lists the values the named field accepts, for example for Vo.4: use reduced ("Vo.2 minus
        // 18dB") or 1 to 9.
        error = "the device has no value '" + value + "' for " + facts.name + ": use "
              + (isVolume (choice.field) ? juce::String ("reduced (\"") + facts.firstItem + "\") or 1 to 9"
                                         : juce::String ("same (\"") + facts.firstItem + "\") or user (\""
                                               + facts.secondItem + "\")");
        return false;
    }

    return true;
}

void applySettingChoice (CommandChannel& config, const SettingChoice& choice)
{
    switch (choice.field)
    {
        // Click sounds are booleans on the channel: any nonzero value selects the user click.
        case SettingField::cl3: config.setClickSound8th (choice.value != 0); break;
        case SettingField::cl4: config.setClickSound16th (choice.value != 0); break;
        case SettingField::vo3: config.setClickVolume8th (choice.value); break;
        case SettingField::vo4: config.setClickVolume16th (choice.value); break;
        default: break;
    }
}

juce::String settingName (SettingField field) { return factsOf (field).name; }
juce::String settingHeading (SettingField field) { return factsOf (field).heading; }

juce::String settingLabel (SettingField field, int value)
{
    const auto& facts = factsOf (field);

    // For example, Vo.3 at 0 gives "Vo.2 minus 12dB" and at 12 gives "12"; CL.4 at any nonzero
    // value gives "User Click U.4".
    if (value == 0)
        return facts.firstItem;

    return isVolume (field) ? juce::String (value) : juce::String (facts.secondItem);
}

juce::String settingShortValue (SettingField field, int value)
{
    if (isVolume (field))
        return value == 0 ? juce::String ("reduced") : juce::String (value);

    return value == 0 ? "same" : "user";
}

int settingValue (const SpecialSettings& settings, SettingField field)
{
    switch (field)
    {
        // The inverse of applySettingChoice: booleans become 0 or 1, and volumes pass through
        // unchanged.
        case SettingField::cl3: return settings.clickSound8th ? 1 : 0;
        case SettingField::cl4: return settings.clickSound16th ? 1 : 0;
        case SettingField::vo3: return settings.clickVolume8th;
        case SettingField::vo4: return settings.clickVolume16th;
        default: return 0;
    }
}

juce::String settingForms()
{
    return "  CL.3=same|user    8th note click sound: \"Same as CL.2\" or \"User Click U.3\"\n"
           "  CL.4=same|user    16th note click sound: \"Same as CL.2\" or \"User Click U.4\"\n"
           "  Vo.3=reduced|1-9  8th note click volume: \"Vo.2 minus 12dB\" or 1 to 9\n"
           "  Vo.4=reduced|1-9  16th note click volume: \"Vo.2 minus 18dB\" or 1 to 9\n";
}
} // namespace Korvane::Cli
