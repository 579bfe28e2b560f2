#pragma once

#include "BuildSettings.h"
#include "device/JuceMidiBackend.h"
#include "device/LibusbBackend.h"
#include "jobs/Environment.h"

namespace Korvane
{
/** The real machine as the engine sees it: libusb, JUCE's MIDI and the maker's firmware
    service. The window and the command line each make one. */
struct RealEnvironment
{
    LibusbBackend usb;
    JuceMidiBackend midi;
    Environment env { usb, midi, juce::URL (BuildSettings::serviceBaseUrl), thisTool() };
};
} // namespace Korvane
