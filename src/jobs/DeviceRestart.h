#pragma once

#include "device/DeviceSession.h"
#include "jobs/JobContext.h"

namespace Korvane
{
/** The wait for a device that was told to restart into its normal firmware: its MIDI
    ports come back, then it is identified again through the session. */
class DeviceRestart
{
public:
    DeviceRestart (DeviceSession& deviceSession, JobContext& jobContext) : session (deviceSession), ctx (jobContext) {}

    /** Up to 30 looks 200 ms apart, with `showProgress` one value before each. True when
        the device was identified again (false also when asked to stop); the probes'
        messages stay the session's. */
    bool waitForNormalFirmware (bool showProgress);

    static constexpr int restartWaitMs = 200;
    static constexpr int portLooks = 30;

private:
    DeviceSession& session;
    JobContext& ctx;
};
} // namespace Korvane
