#pragma once

#include "base/ToolIdentity.h"
#include "device/MidiBackend.h"
#include "device/UsbBackend.h"
#include "jobs/JobContext.h"

namespace Korvane
{
/** The engine's one door to the outside: the device's two backends, the firmware
    service's base address, the tool that speaks, and how a job waits. Each front end
    (the window, the simulator, a test) builds one and hands it down; nothing below
    looks for a global to find the device or the service. */
struct Environment
{
    UsbBackend& usb;
    MidiBackend& midi;
    juce::URL serviceBase;          // ends in "/"
    ToolIdentity tool;
    JobWaiter* jobWaiter = nullptr; // how a job's waits pass; null: on the job thread's own event
};
} // namespace Korvane
