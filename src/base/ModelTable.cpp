/*
 * Maps device model codes to names and keys. Every lookup normalises the code first, so any code
 * other than 1 or 16 falls to the invalid case.
 */
#include "base/ModelTable.h"

namespace Korvane
{
int normaliseModelType (int modelType)
{
    return (modelType == cadenzorModel || modelType == pendel2Model) ? modelType : unknownModel;
}

juce::String modelDisplayName (int modelType)
{
    switch (normaliseModelType (modelType))
    {
        case cadenzorModel: return "Cadenzor";
        case pendel2Model:  return "Pendel II";
        default:            return "Invalid";
    }
}

juce::String modelKey (int modelType)
{
    switch (normaliseModelType (modelType))
    {
        case cadenzorModel: return "cadenzor";
        case pendel2Model:  return "pendel2";
        default:            return "invalid";
    }
}
} // namespace Korvane
