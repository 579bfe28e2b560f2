#pragma once

#include "settings/CommandChannel.h"

namespace Korvane::Cli
{
/** The four special settings by the names the panel gives them. */
enum class SettingField { cl3, cl4, vo3, vo4 };

/** One "NAME=VALUE" of `settings set`, read. */
struct SettingChoice
{
    SettingField field = SettingField::cl3;
    int value = 0; // a click sound: 0 same as CL.2, 1 user click; a volume: 0 reduced, 1..9
};

/** Reads "CL.3=user" and the like. Names: CL.3, CL.4, Vo.3, Vo.4 (any case, the dot
    optional). Values: the panel's item texts ("Same as CL.2", "User Click U.3",
    "Vo.2 minus 12dB", "1".."9", any case), or the short forms same, user, reduced and
    1..9. False with the reason in `error`. */
bool parseSettingChoice (const juce::String& text, SettingChoice& choice, juce::String& error);

/** Writes the choice into the channel's edited copy. */
void applySettingChoice (CommandChannel& channel, const SettingChoice& choice);

juce::String settingName (SettingField field);    // "CL.3"
juce::String settingHeading (SettingField field); // "8th note click sound (CL.3)"
/** The value as the panel shows it; a volume of 10..15, which the panel has no item
    for, as its number. */
juce::String settingLabel (SettingField field, int value);
/** The short form ("same", "user", "reduced", "5"). */
juce::String settingShortValue (SettingField field, int value);
int settingValue (const SpecialSettings& settings, SettingField field);

/** The accepted forms, for --help. */
juce::String settingForms();

constexpr SettingField allSettingFields[] = { SettingField::cl3, SettingField::cl4, SettingField::vo3, SettingField::vo4 };
} // namespace Korvane::Cli
