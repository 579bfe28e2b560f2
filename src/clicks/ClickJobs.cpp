// The custom click jobs on the job thread: upload into one user slot, deletion of all.
#include "firmware/FirmwareUpgrader.h"

namespace Korvane
{
namespace
{
    const char* const notAvailable = "Custom clicks cannot be written by this version of the tool yet";
}

// Nothing reaches the device: the job fails with its message, and its pending flag
// stays set as after any failed click job.
void FirmwareUpgrader::runClickUpload()
{
    lastError = notAvailable;
}

void FirmwareUpgrader::runClickDeletion()
{
    lastError = notAvailable;
}
} // namespace Korvane
