#pragma once

#include "device/UsbLink.h"

namespace Korvane
{
/** The panel's normal-mode link, which also carries the device settings state. */
class CommandChannel : public UsbLink
{
public:
    using UsbLink::UsbLink;
};
} // namespace Korvane
