#pragma once

#include "base/ModelTable.h"
#include "clicks/ClickData.h"
#include "device/DeviceSession.h"
#include "firmware/FirmwareCatalogue.h"
#include "jobs/Environment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Korvane
{
/** The one object that does long work on the device (firmware update, click upload,
    click deletion) on its own thread behind a modal progress window. It reaches the
    device through the DeviceSession its owner lends, which the panel uses between jobs
    on the message thread; the two never overlap, because the panel keeps its controls
    disabled while a job runs.

    Its members are defined in the folder of each duty: detection in device/, the
    bootloader steps and the update flow in firmware/, the click jobs in clicks/. */
class FirmwareUpgrader : public juce::ThreadWithProgressWindow,
                         private JobControl
{
public:
    /** Reports the end of a job on the message thread; the message is empty on success. */
    using CompletionCallback = std::function<void (bool success, const juce::String& message)>;

    struct Callbacks
    {
        CompletionCallback firmwareDone;
        CompletionCallback clickUploadDone;
        CompletionCallback clickDeletionDone;
    };

    FirmwareUpgrader (DeviceSession& session, const Environment& environment, Callbacks callbacks);
    /** Never kills the job thread: hides the progress window, asks the job to stop and
        waits for it to reach its next stop check. Checks come between steps, so this is
        bounded by one step's attempts (USB time-outs of 1 s) or one service exchange. */
    ~FirmwareUpgrader() override;

    //==============================================================================
    /** The session's check that the device is the one detected; false leaves the
        reason in lastError. */
    bool checkDeviceUnchanged();

    //==============================================================================
    // Firmware service (firmware/ServiceDuties.cpp)
    /** Fetches the catalogue for the detected model; false leaves the message in lastError. */
    bool fetchCatalogue();
    juce::StringArray getVersionTexts() const { return catalogue.versionTexts(); }
    /** Downloads and checks the package of a catalogue version, reporting progress;
        false leaves the message in lastError and no package in memory. */
    bool downloadSelected (const juce::String& versionText);
    /** Tells the service which device was updated from which version to which. Silent. */
    void reportUsage (const juce::String& newVersionText);
    FirmwareCatalogue& getCatalogue() { return catalogue; }

    //==============================================================================
    // Jobs (message thread). Each entry point does nothing while a job runs.
    /** Installs the catalogue version with this text: launches the thread and shows
        the progress window. The text is looked up again in the list the job fetches. */
    bool startFirmwareUpdate (const juce::String& versionText);
    /** Prepares a click job (1..4 upload into U.1..U.4, 5 delete all); the caller
        launches the thread when this returns true (false while a job runs). */
    bool startClickJob (int code);
    /** Prepares a firmware update without launching it (startFirmwareUpdate = this and
        launchThread). False while a job runs. */
    bool prepareFirmwareUpdate (const juce::String& versionText);
    /** Runs the prepared job on the calling thread, without the progress window, and
        reports it as a launched job is reported. For scripts and sweeps that run
        thousands of jobs; the tool always launches. */
    void runJobHere();

    /** Prepares the click image from an audio file (message thread, before a click
        job); false leaves the reason in lastError. */
    bool prepareClickFile (const juce::String& path, bool fadeIn, bool fadeOut, bool normalize, bool resample);
    ClickData& getClickData() { return clickData; }

    /** Where the job thread's waits go; null (the default) waits on the thread's own event. */
    void setWaiter (JobWaiter* waiter) { ctx = JobContext (*this, waiter); }
    /** Sees every progress value and status text the job hands to its window. */
    void setJobObserver (std::function<void (double)> onProgress, std::function<void (const juce::String&)> onStatus);

    //==============================================================================
    // Bootloader programming (firmware/BootloaderSteps.cpp), on the job thread.
    using Step = std::function<bool (LinkResult& result)>;
    /** Up to three attempts, no pause between them; `result` holds the LinkResult of
        the last exchange of the last attempt. */
    bool runStep (const char* label, LinkResult& result, const Step& step);
    /** Sends one page and lets the bootloader check its CRC: 0xC7 (match) or 0xD7
        (mismatch), or 0 with the user message in `failure` when a step failed. */
    juce::uint32 sendPage (const std::array<juce::uint32, PackageLayout::pageDataWords>& words, juce::uint32 crc,
                           juce::String& failure);
    /** Brings the device into its bootloader and confirms it is the same model. */
    bool connectBootloader();
    /** Lets the bootloader check every page of the package; writes nothing. */
    bool verifyFirmware (const juce::String& versionText);
    /** Programs the package: IV, erase version, pages, empty-page erases, version. */
    bool writeFirmware (const juce::String& versionText);

    // The update flow and the restart (firmware/FirmwareUpdate.cpp), on the job thread.
    enum class RestartOutcome
    {
        back,           // the device restarted and was identified again
        commandFailed,  // the restart command failed; `result` tells how
        notBack         // acknowledged, but the device was not found again (or asked to stop)
    };

    RestartOutcome restartToNormalFirmware (bool showProgress, LinkResult& result, bool sendReport,
                                            const juce::String& newVersionText);
    void runFirmwareUpdate();

    //==============================================================================
    /** The user message for a link result, with this runner's bootloader support info. */
    juce::String errorTextFor (LinkResult result) const;

    const juce::String& getLastError() const { return lastError; }
    bool hasSucceeded() const { return succeeded; }
    int getClickJobCode() const { return clickJobCode; }
    bool isClickJobPending() const { return clickJobPending; }

    static constexpr int restartWaitMs = 200;
    static constexpr int restartLooks = 30; // also the answers of "no device" while entering the bootloader

private:
    void run() override;
    void threadComplete (bool userPressedCancel) override;

    /** A step of one exchange that the bootloader must answer with 0xC0. */
    Step commandStep (int command);
    Step valueStep (int command, juce::uint32 value);
    void styleProgressWindow();

    // How the job is shown and stopped: the window's progress bar and status, the
    // thread's stop flag and its own wait event.
    void showProgress (double value) override;
    void showStatus (const juce::String& text) override;
    bool stopRequested() const override { return threadShouldExit(); }
    void waitUnlessStopped (int milliseconds) override { wait (milliseconds); }
    /** sendPage, once more on a CRC mismatch; false leaves the message in lastError
        (a second mismatch: the given text with the support information). */
    bool sendPageResendingOnce (const std::array<juce::uint32, PackageLayout::pageDataWords>& words, juce::uint32 crc,
                                const char* invalidCrcMessage);
    bool programPage (int record);
    bool enterBootloader();

    /** How the wait for the device's bootloader ended (up to 30 answers of "no device"). */
    enum class BootloaderWait { found, stopped, usbError, notFound };
    BootloaderWait waitForBootloader();

    // Click jobs (clicks/ClickJobs.cpp)
    /** Writes the click image into the eight pages of slot 1..4; false leaves the
        message in lastError (none when asked to stop). */
    bool uploadClickPages (int slot);
    void runClickUpload();
    void runClickDeletion();
    void restartAfterClickJob (const juce::String& jobName);

    enum class JobKind
    {
        None = 0,
        FirmwareUpdate = 1,
        ClickUpload = 2,
        ClickDeletion = 3
    };

    JobKind jobKind = JobKind::None;
    DeviceSession& session;
    FirmwareCatalogue catalogue;
    int currentPage = 0;
    const juce::URL serviceBase;
    const ToolIdentity tool;
    Callbacks callbacks;
    JobContext ctx;
    std::function<void (double)> progressObserver;
    std::function<void (const juce::String&)> statusObserver;

    ClickData clickData;
    juce::String selectedVersion;   // the version text the user confirmed
    int clickJobCode = 0;
    bool clickJobPending = false;

    juce::String lastError;
    bool succeeded = true;

    JUCE_DECLARE_NON_COPYABLE (FirmwareUpgrader)
};
} // namespace Korvane
