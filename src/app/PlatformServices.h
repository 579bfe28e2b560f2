#pragma once

#include "ui/Platform.h"

namespace Korvane
{
/** Owns what a Platform refers to, for as long as the application runs. */
class PlatformServices
{
public:
    virtual ~PlatformServices() = default;
    virtual const Platform& platform() const = 0;
};

/** The real machine: libusb, JUCE MIDI, the maker's service, native dialogs, the browser. */
std::unique_ptr<PlatformServices> createRealPlatformServices();

/** What "Close" does in a window of this application: the application's own quit. */
void quitApplication();
} // namespace Korvane
