#pragma once

#include <juce_core/juce_core.h>

namespace Korvane
{
/** The device models, by the type code the device reports. */
enum ModelType
{
    unknownModel = 0,
    cadenzorModel = 1,
    pendel2Model = 16
};

/** 1 and 16 stay as they are; every other code becomes 0. */
int normaliseModelType (int modelType);

/** "Cadenzor", "Pendel II", or "Invalid". */
juce::String modelDisplayName (int modelType);

/** "cadenzor", "pendel2", or "invalid" (part of firmware download paths). */
juce::String modelKey (int modelType);
} // namespace Korvane
