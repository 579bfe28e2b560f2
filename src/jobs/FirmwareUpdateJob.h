#pragma once

#include "firmware/FirmwareCatalogue.h"
#include "jobs/DeviceJob.h"
#include "jobs/Environment.h"

namespace Korvane
{
/** Installs the firmware version the user confirmed: the list fetched again, the
    package downloaded and checked, verified by the bootloader, programmed, the device
    restarted into it and its new version confirmed; the usage report goes out between
    the restart command and the wait for the device. */
class FirmwareUpdateJob final : public DeviceJob
{
public:
    /** `versionText` is looked up again in the list the job fetches. */
    FirmwareUpdateJob (DeviceSession& session, const Environment& environment, const juce::String& versionText);

    JobKind kind() const override { return JobKind::firmwareUpdate; }

private:
    bool body (JobContext& ctx, juce::String& error) override;
    /** Fetches the list and the package; false with the message in `error`. */
    bool download (JobContext& ctx, FirmwareCatalogue& catalogue, juce::String& error);
    bool restartIntoNewFirmware (JobContext& ctx, juce::String& error);
    void reportUsage();

    const juce::URL serviceBase;
    const ToolIdentity tool;
    const juce::String selectedVersion;
};
} // namespace Korvane
