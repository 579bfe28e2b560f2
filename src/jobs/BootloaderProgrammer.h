#pragma once

#include "device/DeviceSession.h"
#include "firmware/FirmwareCatalogue.h"
#include "jobs/JobContext.h"

#include <functional>

namespace Korvane
{
/** The conversation with the device's bootloader: entering it, the verification pass
    (every page CRC-checked, nothing written), the programming pass, a click slot's
    pages, and the restart command. Made for one job, on the job's thread; a failed
    step leaves the user's message in error() (none when asked to stop). */
class BootloaderProgrammer
{
public:
    using PageWords = std::array<juce::uint32, PackageLayout::pageDataWords>;
    using Step = std::function<bool (LinkResult& result)>;

    BootloaderProgrammer (DeviceSession& session, JobContext& ctx);

    /** Brings the device into its bootloader and confirms it is the same model. */
    bool connect();
    /** Lets the bootloader check every page of the package; writes nothing. */
    bool verify (const FirmwareCatalogue& package, const juce::String& versionText);
    /** Programs the package: IV, erase version, pages, empty-page erases, version. */
    bool write (const FirmwareCatalogue& package, const juce::String& versionText);
    /** One page: sent and checked against `crc` by the device (sent once more on a
        mismatch; a second mismatch fails with `invalidCrcMessage` and the support
        information), then programmed at `pageWord`; the progress values are shown
        after each half. */
    bool writePage (const PageWords& words, juce::uint32 crc, juce::uint32 pageWord, const char* invalidCrcMessage,
                    double progressAfterSend, double progressAfterProgram);
    /** The restart into the normal firmware (0x01, three attempts); a refused command
        (a wrong reply word) leaves `result` Ok but is still a failure. */
    bool sendRestartCommand (LinkResult& result);

    /** Up to three attempts, no pause between them; `result` holds the LinkResult of
        the last exchange of the last attempt. */
    bool runStep (const char* label, LinkResult& result, const Step& step);

    const juce::String& error() const { return lastError; }

    static constexpr int restartWaitMs = 200;
    /** How often the wait for the bootloader looks for it (answers of "no device"). */
    static constexpr int bootloaderLooks = 30;

private:
    enum class PageCheck { matches, differs, failed };
    /** How the wait for the device's bootloader ended. */
    enum class BootloaderWait { found, stopped, usbError, notFound };

    /** Sends one page and lets the bootloader check its CRC; `failure` holds the user
        message when a step failed. */
    PageCheck sendPage (const PageWords& words, juce::uint32 crc, juce::String& failure);
    bool sendPageResendingOnce (const PageWords& words, juce::uint32 crc, const char* invalidCrcMessage);
    bool enterBootloader();
    BootloaderWait waitForBootloader();
    /** A step of one exchange that the bootloader must answer with 0xC0. */
    Step commandStep (int command);
    Step valueStep (int command, juce::uint32 value);
    /** Fails with the link message of the last step. */
    bool stepFailed (LinkResult result);

    DeviceSession& session;
    BootloaderLink& link;
    JobContext& ctx;
    juce::String lastError;
};
} // namespace Korvane
