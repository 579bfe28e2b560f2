/*
 * Turns a libusb result code into libusb's own descriptive text.
 */
#include "device/UsbBackend.h"

#include <libusb.h>

namespace Korvane
{
juce::String usbErrorText (int code)
{
    return libusb_strerror (code);
}
} // namespace Korvane
