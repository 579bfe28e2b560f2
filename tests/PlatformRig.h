#pragma once

#include "FirmwareServiceStub.h"
#include "RecordingPlatform.h"
#include "VirtualMidiBackend.h"
#include "VirtualRig.h"

namespace Korvane::Test
{
/** A whole simulated machine: virtual devices on USB and MIDI, a loopback firmware
    service, recording dialogs and browser. */
struct PlatformRig : UsbRig
{
    Sim::VirtualMidiBackend midi { bus };
    Sim::FirmwareServiceStub service;
    RecordingDialogs dialogs;
    RecordingBrowser browser;
    int quitRequests = 0;
    Platform platform { { usb, midi, service.baseUrl(), thisTool() }, dialogs, browser, [this] { ++quitRequests; } };
};
} // namespace Korvane::Test
