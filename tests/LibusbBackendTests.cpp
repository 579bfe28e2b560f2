#include "device/BootloaderLink.h"
#include "device/LibusbBackend.h"

#include <gtest/gtest.h>

using namespace Korvane;

// The real USB stack of this machine has no metronome attached.
TEST (LibusbBackend, LinksFindNoDeviceAndSaySo)
{
    LibusbBackend usb;
    {
        UsbLink link (usb);
        ASSERT_FALSE (link.hasInitFailed());
        EXPECT_EQ (link.open(), usbErrorNoDevice);
        EXPECT_EQ (link.getDeviceCount(), 0);
        EXPECT_FALSE (link.reconnect());

        BootloaderLink bootloader (usb);
        EXPECT_EQ (bootloader.reconnect(), LinkResult::NotConnected);
    }
}
