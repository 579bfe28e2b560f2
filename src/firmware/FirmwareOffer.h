#pragma once

#include "base/FirmwareVersion.h"

namespace Korvane
{
/** What the tool offers a device, given the newest firmware the service lists. */
enum class FirmwareOffer
{
    installWithoutAsking, // the device holds no firmware version at all
    upToDate,
    upgrade,
    downgrade             // the newest public version is older than the device's
};

/** The offer for a device that reported `reportedNumber`. Only a device without any
    version is updated without a question; a number this tool cannot name is still a
    version the user must confirm. */
inline FirmwareOffer firmwareOfferFor (juce::uint16 reportedNumber, juce::uint16 newestNumber)
{
    if (reportedNumber == invalidFirmwareNumber)
        return FirmwareOffer::installWithoutAsking;

    if (reportedNumber == newestNumber)
        return FirmwareOffer::upToDate;

    return compareVersions (newestNumber, reportedNumber) > 0 ? FirmwareOffer::upgrade : FirmwareOffer::downgrade;
}
} // namespace Korvane
