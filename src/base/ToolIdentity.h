#pragma once

#include "InstallFacts.h"

#include <juce_core/juce_core.h>

namespace Korvane
{
/** Which program speaks to the service: the usage report names it. Handed down from the
    front end, so that a window, a command line and a test send the same bytes without
    looking for an application object. */
struct ToolIdentity
{
    juce::String name;
    juce::String version;
};

/** This tool, as its window titles itself and its package names its version. */
inline ToolIdentity thisTool()
{
    return { "Korvane Config Tool (Beta)", InstallFacts::toolVersion };
}
} // namespace Korvane
