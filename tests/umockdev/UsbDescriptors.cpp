/*
 * Builds the byte image the emulated device shows as its sysfs descriptors. descriptorBytes writes
 * the 18-byte device descriptor, then one configuration descriptor per ConfigurationLayout.
 * appendConfiguration collects the interface and endpoint descriptors in a separate body first,
 * because the header's total length must cover them. Multi-byte fields are written little-endian
 * by appendLE16. toHex turns bytes into lowercase hex text, and the two layout functions give the
 * configurations the tests use.
 */
#include "UsbDescriptors.h"

namespace Korvane::Test
{
namespace
{
    void appendLE16 (std::vector<std::uint8_t>& out, std::uint16_t value)
    {
        out.push_back ((std::uint8_t) (value & 0xFF));
        out.push_back ((std::uint8_t) (value >> 8));
    }

    void appendInterface (std::vector<std::uint8_t>& out, std::uint8_t number, const InterfaceLayout& layout)
    {
        // Interface descriptor: length 9, type 4, alternate setting 0, the endpoint count cut to
        // one byte, the class, then subclass, protocol and string index 0.
        out.insert (out.end(), { 9, 4, number, 0, (std::uint8_t) layout.endpoints.size(),
                                 layout.interfaceClass, 0, 0, 0 });

        for (auto address : layout.endpoints)
        {
            // Bulk for the vendor interface, isochronous for the audio ones.
            const std::uint8_t attributes = layout.interfaceClass == 0xFF ? 2 : 1;
            // Endpoint descriptor: length 7, type 5, then a max packet size of 64 and an interval
            // of 0.
            out.insert (out.end(), { 7, 5, address, attributes });
            appendLE16 (out, 64);
            out.push_back (0);
        }
    }

    void appendConfiguration (std::vector<std::uint8_t>& out, const ConfigurationLayout& layout)
    {
        std::vector<std::uint8_t> body;

        for (size_t i = 0; i < layout.interfaces.size(); ++i)
            appendInterface (body, (std::uint8_t) i, layout.interfaces[i]);

        out.insert (out.end(), { 9, 2 });
        // wTotalLength counts the 9-byte header plus the body. For bootloaderConfiguration that is
        // 9 + 9 + 2 × 7 = 32.
        appendLE16 (out, (std::uint16_t) (9 + body.size()));
        // bmAttributes 0x80 sets the bit USB requires always to be one. bMaxPower 50 is counted in
        // 2 mA units.
        out.insert (out.end(), { (std::uint8_t) layout.interfaces.size(), layout.value, 0, 0x80, 50 });
        out.insert (out.end(), body.begin(), body.end());
    }
} // namespace

std::vector<std::uint8_t> descriptorBytes (std::uint16_t vendorId, std::uint16_t productId,
                                           const std::vector<ConfigurationLayout>& configurations)
{
    std::vector<std::uint8_t> out { 18, 1 };
    appendLE16 (out, 0x0200);          // USB 2.0
    // Device class, subclass and protocol are 0, and endpoint 0 takes packets of 64 bytes.
    out.insert (out.end(), { 0, 0, 0, 64 });
    appendLE16 (out, vendorId);
    appendLE16 (out, productId);
    appendLE16 (out, 0x0100);
    // String indexes 1 and 2 with no serial, then the configuration count.
    out.insert (out.end(), { 1, 2, 0, (std::uint8_t) configurations.size() });

    for (const auto& configuration : configurations)
        appendConfiguration (out, configuration);

    return out;
}

std::string toHex (const std::vector<std::uint8_t>& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;

    for (auto byte : data)
    {
        // High nibble first, so 0xA5 becomes "a5".
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }

    return hex;
}

ConfigurationLayout normalModeConfiguration()
{
    const InterfaceLayout audio { 0x01, { 0x84 } };
    // Interfaces 0 to 3 are audio, each with IN endpoint 0x84. Interface 4 is the vendor one, with
    // 0x03 out and 0x83 in.
    return { 1, { audio, audio, audio, audio, { 0xFF, { 0x03, 0x83 } } } };
}

ConfigurationLayout bootloaderConfiguration (std::uint8_t value)
{
    return { value, { { 0xFF, { 0x01, 0x81 } } } };
}
} // namespace Korvane::Test
