// How long a detection takes when no device is attached: it must enumerate USB and
// look at the cached MIDI port names, and neither transfer nor wait.
#include "PlatformRig.h"

#include "device/JuceMidiBackend.h"
#include "device/LibusbBackend.h"
#include "device/DeviceSession.h"

#include <benchmark/benchmark.h>

using namespace Korvane;

static void detectNoDeviceVirtual (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Test::PlatformRig rig;
    UsbLink normal (rig.usb);
    DeviceSession session (rig.usb, rig.midi, normal);
    const auto enumerationsBefore = rig.usb.enumerations();

    for (auto _ : state)
        benchmark::DoNotOptimize (session.detect());

    state.counters["usbEnumerationsPerDetection"] =
        double (rig.usb.enumerations() - enumerationsBefore) / double (state.iterations());
}
BENCHMARK (detectNoDeviceVirtual)->Unit (benchmark::kMicrosecond);

static void detectNoDeviceRealBackends (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    LibusbBackend usb;
    JuceMidiBackend midi;
    UsbLink normal (usb);
    DeviceSession session (usb, midi, normal);

    for (auto _ : state)
        benchmark::DoNotOptimize (session.detect());
}
BENCHMARK (detectNoDeviceRealBackends)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
