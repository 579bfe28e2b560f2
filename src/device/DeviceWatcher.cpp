#include "device/DeviceWatcher.h"

namespace Korvane
{
DeviceWatcher::DeviceWatcher (UsbBackend& usb, MidiBackend& midi, Handlers h) : handlers (std::move (h))
{
    midiChanges = midi.subscribeToDeviceListChanges ([this]
    {
        if (absorbing)
            midiChangedWhileAbsorbing = true;
        else if (handlers.midiChanged != nullptr)
            handlers.midiChanged();
    });

    // Called on libusb's thread: a trigger is all it does (safe from any thread, and
    // repeated triggers before the message thread gets to it make one call).
    usbChanges = usb.subscribeToDeviceChanges ([this] { triggerAsyncUpdate(); });
}

DeviceWatcher::~DeviceWatcher()
{
    usbChanges.reset(); // joins libusb's event thread: no trigger after this
    cancelPendingUpdate();
    midiChanges.reset();
}

bool DeviceWatcher::takeMidiChanges()
{
    if (midiChanges == nullptr)
        return false;

    absorbing = true;
    midiChangedWhileAbsorbing = false;
    midiChanges->checkNow();
    absorbing = false;
    return midiChangedWhileAbsorbing;
}

void DeviceWatcher::handleAsyncUpdate()
{
    if (handlers.usbChanged != nullptr)
        handlers.usbChanged();
}
} // namespace Korvane
