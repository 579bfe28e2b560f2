#pragma once

#include "VirtualMetronome.h"

namespace Korvane::Sim
{
/** The virtual device's memory in a small JSON file, so that the simulator edition
    keeps its device between runs and a test can read what landed on it:

        { "model": 1, "firmwareVersion": 642, "versionWord": 642, "bootloaderMode": false,
          "eeprom": [ "<32 hex digits>", ... 16 pages ],
          "flash": [ { "page": 112, "pageWord": 112, "words": "<2048 hex digits>" }, ... ],
          "erasedPages": [ 6, 7 ] }

    Words are written as their bytes in memory order (little-endian), two hex digits a
    byte. Everything else of DeviceState stays as the simulator sets it. */
juce::String deviceStateToJson (const DeviceState& state);

/** The largest file read (a full device is about 270 kB). */
constexpr int maxFileBytes = 1 << 20;

/** Reads a file written by deviceStateToJson into `state`. A file that is not exactly
    that shape is refused as a whole: false, `state` unchanged, the reason in `error`. */
bool deviceStateFromJson (const juce::String& json, DeviceState& state, juce::String& error);

/** Reads a device state file: only a regular file, and at most maxFileBytes of it;
    anything else is refused as deviceStateFromJson refuses a wrong shape. */
bool readDeviceStateFile (const juce::File& file, DeviceState& state, juce::String& error);
} // namespace Korvane::Sim
