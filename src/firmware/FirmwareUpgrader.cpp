// The job runner itself: its window, the job entry points, the dispatch on the job
// thread and the report back on the message thread.
#include "firmware/FirmwareUpgrader.h"

namespace Korvane
{
namespace
{
    const juce::String progressTitle { "Firmware update in progress" };

    // The window never kills the job thread, not even if it loses its modal state:
    // it waits for the job to end.
    constexpr int waitForeverMs = -1;
} // namespace

FirmwareUpgrader::FirmwareUpgrader (DeviceSession& deviceSession, const Environment& environment, Callbacks jobCallbacks)
    : juce::ThreadWithProgressWindow (progressTitle, true, false, waitForeverMs),
      session (deviceSession),
      catalogue (environment.serviceBase),
      serviceBase (environment.serviceBase),
      tool (environment.tool),
      callbacks (std::move (jobCallbacks)),
      ctx (*this, environment.jobWaiter)
{
    styleProgressWindow();
}

FirmwareUpgrader::~FirmwareUpgrader()
{
    // A thread killed inside libusb or curl could leave their locks held for the
    // destructors below. The job stops at its next check instead, after one exchange
    // at most; a device left in its bootloader is found there at the next start.
    if (auto* window = getAlertWindow(); window != nullptr && window->isVisible())
    {
        window->exitModalState (0);
        window->setVisible (false);
    }

    signalThreadShouldExit();
    notify();
    waitForThreadToExit (waitForeverMs);
}

void FirmwareUpgrader::styleProgressWindow()
{
    auto* window = getAlertWindow();
    window->setName (progressTitle);
    window->setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff555555));
    window->setColour (juce::AlertWindow::textColourId, juce::Colours::white);

    for (auto* child : window->getChildren())
    {
        if (auto* bar = dynamic_cast<juce::ProgressBar*> (child))
        {
            bar->setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff90a0b0));
            bar->setColour (juce::ProgressBar::foregroundColourId, juce::Colours::white);
            break;
        }
    }
}

juce::String FirmwareUpgrader::errorTextFor (LinkResult result) const
{
    return session.errorTextFor (result);
}

bool FirmwareUpgrader::checkDeviceUnchanged()
{
    if (session.checkUnchanged())
        return true;

    lastError = session.lastError();
    return false;
}

//==============================================================================
bool FirmwareUpgrader::prepareFirmwareUpdate (const juce::String& versionText)
{
    if (isThreadRunning())
        return false;

    // A click job that failed earlier stays pending; it must not run in place of this.
    clickJobPending = false;
    clickJobCode = 0;
    selectedVersion = versionText;
    return true;
}

bool FirmwareUpgrader::startFirmwareUpdate (const juce::String& versionText)
{
    if (! prepareFirmwareUpdate (versionText))
        return false;

    launchThread();
    return true;
}

bool FirmwareUpgrader::startClickJob (int code)
{
    if (isThreadRunning())
        return false;

    clickJobCode = (code >= 1 && code <= 5) ? code : 0;
    clickJobPending = true;

    // The window redraws its title only with a new status text: both change together,
    // or the first frame of a click job would read "Firmware update in progress".
    getAlertWindow()->setName (code == 5 ? "Deleting custom audio clicks in progress" : "Click upload in progress");
    ctx.status (code == 5 ? "Deleting custom clicks from device..." : "Uploading custom click to device...");
    return true;
}

void FirmwareUpgrader::runJobHere()
{
    if (isThreadRunning())
        return;

    run();
    threadComplete (false);
}

void FirmwareUpgrader::setJobObserver (std::function<void (double)> onProgress,
                                       std::function<void (const juce::String&)> onStatus)
{
    progressObserver = std::move (onProgress);
    statusObserver = std::move (onStatus);
}

void FirmwareUpgrader::showProgress (double value)
{
    setProgress (value);

    if (progressObserver != nullptr)
        progressObserver (value);
}

void FirmwareUpgrader::showStatus (const juce::String& text)
{
    setStatusMessage (text);

    if (statusObserver != nullptr)
        statusObserver (text);
}

//==============================================================================
void FirmwareUpgrader::run()
{
    succeeded = false;
    jobKind = ! clickJobPending   ? JobKind::FirmwareUpdate
            : clickJobCode == 5   ? JobKind::ClickDeletion
                                  : JobKind::ClickUpload;

    // Nothing else happens to a device that is not the one the user saw; it is not
    // held either.
    if (! checkDeviceUnchanged())
    {
        session.closeLinks();
        return;
    }

    // What the probes noted on the way is no failure; a job asked to stop ends without
    // a message, never with an older one.
    lastError.clear();

    if (! clickJobPending)
        runFirmwareUpdate();
    else if (clickJobCode >= 1 && clickJobCode <= 4)
        runClickUpload();
    else if (clickJobCode == 5)
        runClickDeletion();

    // A device still in its bootloader after a failure is sent back to its normal
    // firmware; the job's own message stays what the user reads.
    if (! succeeded && ! ctx.shouldStop() && session.bootloader().reconnect() == LinkResult::Ok)
    {
        LinkResult ignored = LinkResult::Ok;
        restartToNormalFirmware (false, ignored, false, {});
    }

    session.closeLinks();
}

void FirmwareUpgrader::threadComplete (bool)
{
    const auto resultMessage = succeeded ? juce::String() : lastError;
    const auto& callback = jobKind == JobKind::ClickDeletion ? callbacks.clickDeletionDone
                         : jobKind == JobKind::ClickUpload   ? callbacks.clickUploadDone
                                                             : callbacks.firmwareDone;

    if (callback)
        callback (succeeded, resultMessage);

    getAlertWindow()->setName (progressTitle);
}
} // namespace Korvane
