#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Korvane::Test
{
/** One interface as the device describes it: its class and its endpoints (bit 7 = IN). */
struct InterfaceLayout
{
    std::uint8_t interfaceClass = 0xFF;
    std::vector<std::uint8_t> endpoints;
};

/** One configuration: its value and its interfaces, numbered in order from 0. */
struct ConfigurationLayout
{
    std::uint8_t value = 1;
    std::vector<InterfaceLayout> interfaces;
};

/** What the kernel shows in sysfs "descriptors": the device descriptor followed by
    every configuration descriptor with its interface and endpoint descriptors. */
std::vector<std::uint8_t> descriptorBytes (std::uint16_t vendorId, std::uint16_t productId,
                                           const std::vector<ConfigurationLayout>& configurations);

std::string toHex (const std::vector<std::uint8_t>& data);

/** The metronome in its normal firmware: four audio interfaces, then vendor interface 4
    with bulk endpoints 0x03 and 0x83. */
ConfigurationLayout normalModeConfiguration();
/** The metronome in its bootloader: vendor interface 0 with bulk endpoints 0x01 and 0x81. */
ConfigurationLayout bootloaderConfiguration (std::uint8_t value = 1);
} // namespace Korvane::Test
