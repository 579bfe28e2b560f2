#pragma once

#include "FirmwareServiceStub.h"
#include "RecordingPlatform.h"
#include "VirtualMidiBackend.h"
#include "VirtualRig.h"

namespace Korvane::Test
{
/** A whole simulated machine: virtual devices on USB and MIDI, a loopback firmware
    service, recording dialogs, browser and audio output. */
struct PlatformRig : UsbRig
{
    Sim::VirtualMidiBackend midi { bus };
    Sim::FirmwareServiceStub service;
    RecordingDialogs dialogs;
    RecordingBrowser browser;
    RecordingAudioOutput audio;
    int quitRequests = 0;
    Platform platform { { usb, midi, service.baseUrl(), thisTool() }, dialogs, browser, [this] { ++quitRequests; }, audio };
};
} // namespace Korvane::Test
