/*
 * Turns a LinkResult into the message shown to the user, appending the link's support info for
 * every outcome except a disconnect.
 */
#include "device/LinkResult.h"

#include "device/BootloaderLink.h"

namespace Korvane
{
juce::String errorTextFor (LinkResult result, const BootloaderLink& supportSource)
{
    const auto withInfo = [&supportSource] (const char* message)
    {
        return juce::String (message) + " (support info: " + supportSource.supportInfo() + ")";
    };

    switch (result)
    {
        case LinkResult::NotConnected:
            return "The device disconnected during communication, please check your USB connection";
        case LinkResult::Timeout:
            return withInfo ("Timed out while communicating with device, please check your USB connection");
        case LinkResult::Failed:
        case LinkResult::BadReply:
            return withInfo ("An internal error happened");
        // Ok reaches here only when the device answered with a word the step rejected; it shares
        // the generic text with any value not listed above.
        case LinkResult::Ok:
        default:
            return withInfo ("Unexpected response from the device");
    }
}
} // namespace Korvane
