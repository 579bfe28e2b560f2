#pragma once

#include "device/DeviceSession.h"
#include "jobs/JobContext.h"

namespace Korvane
{
enum class JobKind { firmwareUpdate, clickUpload, clickDeletion };

/** How a job ended: the message is empty on success and after a stop. */
struct JobOutcome
{
    bool success = false;
    juce::String message;
};

/** Long work on the device, run by a runner on any thread (the window's job thread, the
    command line's main thread, a test's). One object per job: what it does and with
    which data is fixed when it is made. */
class DeviceJob
{
public:
    explicit DeviceJob (DeviceSession& deviceSession) : session (deviceSession) {}
    virtual ~DeviceJob() = default;

    virtual JobKind kind() const = 0;
    /** The status a runner shows as soon as the job starts; click jobs have one. */
    virtual juce::String openingStatus() const { return {}; }

    /** Every job's frame: nothing happens to a device that is not the one the user saw;
        then the job's body; a device a failed body left in its bootloader is sent back
        to its firmware (no progress, no report); the links are closed at the end. */
    JobOutcome run (JobContext& ctx);

protected:
    /** The job's own work; false leaves the user's message in `error` (none after a stop). */
    virtual bool body (JobContext& ctx, juce::String& error) = 0;

    DeviceSession& session;

    JUCE_DECLARE_NON_COPYABLE (DeviceJob)
};
} // namespace Korvane
