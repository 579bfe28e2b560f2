/*
 * Drives the device's bootloader in steps of a request and a reply word over BootloaderLink. Each
 * step is a lambda that runStep retries up to three times, and acceptedReply decides whether its
 * reply is the expected one. connect enters the bootloader and re-identifies the model. verify
 * sends every page only for the device's CRC check. write sends the IV, erases the version, sends
 * and programs each page, erases the empty pages and writes the version last. Failures leave their
 * user text in lastError, through stepFailed or the session's own messages.
 */
#include "jobs/BootloaderProgrammer.h"

namespace Korvane
{
namespace
{
    constexpr juce::uint32 accepted = 0xC0;
    constexpr juce::uint32 chunkAccepted = 0xC1;
    // Both CRC answers count as valid replies to the check; only other words are treated as
    // unexpected.
    constexpr juce::uint32 crcMatches = 0xC7;
    constexpr juce::uint32 crcDiffers = 0xD7;
    constexpr int firstChunkCommand = 0x70;
    // 17 chunks of 15 words carry words 0..254 (17 × 15 = 255), chunk k under command 0x70 + k.
    constexpr int chunkCount = 17;        // 0x70..0x80, 15 words each
    constexpr int lastWordCommand = 0x81; // word 255 alone
    constexpr int wordsPerChunk = 15;

    /** A reply other than the expected one may be a late answer to an earlier request:
        the link then drains its endpoint before the next one. */
    bool acceptedReply (BootloaderLink& link, LinkResult result, juce::uint32 reply, juce::uint32 expected)
    {
        // Only an Ok exchange with a wrong word is noted; a failed exchange is judged by its
        // LinkResult alone.
        if (result == LinkResult::Ok && reply != expected)
            link.noteUnexpectedReply();

        return result == LinkResult::Ok && reply == expected;
    }
} // namespace

BootloaderProgrammer::BootloaderProgrammer (DeviceSession& deviceSession, JobContext& jobContext)
    : session (deviceSession), link (deviceSession.bootloader()), ctx (jobContext)
{
}

bool BootloaderProgrammer::runStep (const char* label, LinkResult& result, const Step& step)
{
    // Attempts follow each other at once, and result is overwritten on each one. After three
    // failures it can still be Ok when only the reply word was wrong.
    for (int attempt = 1; attempt <= 3; ++attempt)
        if (step (result))
            return true;

    DBG ("Bootloader step failed three times: " << label);
    // label is used only inside DBG, which compiles to nothing outside debug builds; ignoreUnused
    // keeps those builds free of warnings.
    juce::ignoreUnused (label);
    return false;
}

bool BootloaderProgrammer::stepFailed (LinkResult result)
{
    // Returns false so that callers can write return stepFailed (result) directly.
    lastError = session.errorTextFor (result);
    return false;
}

BootloaderProgrammer::Step BootloaderProgrammer::commandStep (int command)
{
    // The step captures this, so it must not be run after the programmer is gone.
    return [this, command] (LinkResult& r)
    {
        juce::uint32 reply = 0;
        r = link.exchangeCommand (command, reply);
        return acceptedReply (link, r, reply, accepted);
    };
}

BootloaderProgrammer::Step BootloaderProgrammer::valueStep (int command, juce::uint32 value)
{
    return [this, command, value] (LinkResult& r)
    {
        juce::uint32 reply = 0;
        r = link.exchangeValue (command, value, reply);
        return acceptedReply (link, r, reply, accepted);
    };
}

BootloaderProgrammer::PageCheck BootloaderProgrammer::sendPage (const PageWords& words, juce::uint32 crc,
                                                                juce::String& failure)
{
    auto result = LinkResult::Ok;

    // Each chunk must be answered 0xC1 and the final single word 0xC0. The first wrong or failed
    // chunk ends the attempt, and a retry starts again from chunk 0.
    const auto sendData = [this, &words] (LinkResult& r)
    {
        juce::uint32 reply = 0;

        for (int k = 0; k < chunkCount; ++k)
        {
            r = link.exchangeChunk (firstChunkCommand + k, words.data() + wordsPerChunk * k, reply);

            if (! acceptedReply (link, r, reply, chunkAccepted))
                return false;
        }

        r = link.exchangeChunk (lastWordCommand, words.data() + 255, reply);
        return acceptedReply (link, r, reply, accepted);
    };

    juce::uint32 crcReply = 0;

    // crcReply is captured by reference, so the caller reads the reply of the attempt that
    // succeeded.
    const auto checkCrc = [this, crc, &crcReply] (LinkResult& r)
    {
        r = link.exchangeValue (0x30, crc, crcReply);

        if (r == LinkResult::Ok && crcReply != crcMatches && crcReply != crcDiffers)
            link.noteUnexpectedReply();

        return r == LinkResult::Ok && (crcReply == crcMatches || crcReply == crcDiffers);
    };

    // The CRC check runs only after the data step succeeded. A differs reply is a successful step,
    // so it is not retried here.
    if (runStep ("send page data", result, sendData) && runStep ("check CRC", result, checkCrc))
        return crcReply == crcMatches ? PageCheck::matches : PageCheck::differs;

    // result holds the last exchange of whichever step failed.
    failure = session.errorTextFor (result);
    return PageCheck::failed;
}

//==============================================================================
bool BootloaderProgrammer::connect()
{
    ctx.progress (0.0);

    // A session already in bootloader mode is neither re-entered nor identified again, and
    // progress stays at 0.
    if (session.mode() == ConnectionMode::Bootloader)
        return true;

    if (! enterBootloader())
        return false;

    switch (waitForBootloader())
    {
        case BootloaderWait::found:
            break;
        case BootloaderWait::stopped:
            return false;
        case BootloaderWait::usbError:
            // A link whose initialisation failed, or an open error other than no device, gets the
            // session's text for a failed link.
            return stepFailed (LinkResult::Failed);
        case BootloaderWait::notFound:
        // notFound and any other value end with the hint to check the device.
        default:
            lastError = "Failed to connect to the device in bootloader mode, is your device showing 'rdy' "
                        "or has a green light on?";
            return false;
    }

    // Identify it again; a bootloader naming another model than the firmware did
    // cannot be trusted with this package.
    const auto modelBefore = session.modelType();

    if (! session.identifyBootloader())
    {
        lastError = session.lastError();
        return false;
    }

    // Not trusted or not wanted: the session forgets the connection, so that a later
    // call goes through the whole connection again rather than write to this device.
    if (session.modelType() != modelBefore)
    {
        session.forgetConnection();
        lastError = "It seems the bootloader of your device is corrupt, please contact support";
        return false;
    }

    if (ctx.shouldStop())
    {
        session.forgetConnection();
        return false;
    }

    ctx.progress (0.1);
    return true;
}

bool BootloaderProgrammer::enterBootloader()
{
    if (session.mode() == ConnectionMode::Midi)
    {
        // Without ready ports nothing is sent; the wait still looks for a bootloader.
        if (session.midi().isReady())
            session.midi().sendBootloaderRequest();

        return true;
    }

    // Over USB, only a failed send of 0x31 ends here; whether the device actually restarts is left
    // to the wait.
    if (session.normal().sendCommand (0x31))
        return true;

    lastError = "Failed to communicate with the device over USB, please try again";
    return false;
}

BootloaderProgrammer::BootloaderWait BootloaderProgrammer::waitForBootloader()
{
    // Each round waits restartWaitMs (200 ms) first. With bootloaderLooks = 30 no-device answers,
    // notFound comes after about 30 × 200 ms = 6 s plus the exchanges.
    for (int attempts = 0;;)
    {
        if (ctx.waitAndCheckStop (restartWaitMs))
            return BootloaderWait::stopped;

        // Progress grows by 0.02 per counted look and is shown only while below 0.1, leaving 0.1
        // to the end of connect.
        if (attempts * 0.02 < 0.1)
            ctx.progress (attempts * 0.02);

        if (link.hasInitFailed())
            return BootloaderWait::usbError;

        // A link already marked connected is rescanned and queried with 0x10. A failed query marks
        // it disconnected, and it is opened afresh below.
        if (link.isConnected())
        {
            link.rescan();
            juce::uint16 model = 0;

            if (link.queryValue (0x10, model) == LinkResult::Ok)
                return BootloaderWait::found;

            link.markDisconnected();
        }

        const auto opened = link.open();

        // open returns 0 on success. Only usbErrorNoDevice counts as a look and keeps waiting; any
        // other code ends at once.
        if (opened == 0)
        {
            link.markConnected();
            return BootloaderWait::found;
        }

        if (opened != usbErrorNoDevice)
            return BootloaderWait::usbError;

        if (++attempts >= bootloaderLooks)
            return BootloaderWait::notFound;
    }
}

//==============================================================================
bool BootloaderProgrammer::verify (const FirmwareCatalogue& package, const juce::String& versionText)
{
    if (! connect())
        return false;

    const auto pages = (int) package.getPageCount();

    for (int k = 0; k < pages; ++k)
    {
        if (ctx.shouldStop())
            return false;

        juce::String failure;
        const auto check = sendPage (package.pageDataWords (k), package.pageCrc (k), failure);

        if (check == PageCheck::failed)
        {
            lastError = failure;
            return false;
        }

        // The device's own CRC disagrees: this package is not for it. Nothing was written.
        if (check == PageCheck::differs)
        {
            lastError = "The firmware '" + versionText + "' seems to be invalid, please try again and contact support";
            return false;
        }

        // Progress goes from 0.1 to 1.0 in equal parts; with 4 pages it shows 0.325, 0.55, 0.775
        // and 1.0.
        ctx.progress (0.1 + (k + 1) * 0.9 / pages);
    }

    ctx.progress (1.0);
    return true;
}

bool BootloaderProgrammer::write (const FirmwareCatalogue& package, const juce::String& versionText)
{
    ctx.progress (0.0);
    auto result = LinkResult::Ok;

    const auto iv = package.initVector();
    // iv is captured by reference and stays alive for every attempt of the step.
    const auto sendIv = [this, &iv] (LinkResult& r)
    {
        juce::uint32 reply = 0;
        r = link.exchangeInitVector (iv.data(), reply);
        return acceptedReply (link, r, reply, accepted);
    };

    // Every failed step ends with its link message; every stop check ends silently.
    if (! runStep ("send AES IV", result, sendIv))
        return stepFailed (result);

    if (ctx.shouldStop())
        return false;

    ctx.progress (0.05);

    if (! runStep ("erase FW version", result, commandStep (0x21)))
        return stepFailed (result);

    if (ctx.shouldStop())
        return false;

    ctx.progress (0.1);
    // Each page takes two steps of 0.375 / pages, so the page phase spans 0.1 to 0.85. With 2
    // pages it shows 0.2875, 0.475, 0.6625 and 0.85.
    const auto pages = (double) package.getPageCount();

    for (int k = 0; k < (int) package.getPageCount(); ++k)
        if (! writePage (package.pageDataWords (k), package.pageCrc (k), package.pageWord (k),
                         "An error occured while writing the firmware (invalid CRC)",
                         0.1 + (2 * k + 1) * 0.375 / pages, 0.1 + (2 * k + 2) * 0.375 / pages))
            return false;

    // Each empty page is erased with 0x20 and its page number; progress then shows 0.9 however
    // many pages there are.
    for (auto page : package.emptyPages())
    {
        if (! runStep ("erase empty page", result, valueStep (0x20, (juce::uint32) page)))
            return stepFailed (result);

        if (ctx.shouldStop())
            return false;

        ctx.progress (0.9);
    }

    // The version is sent only after all pages and erases succeeded, so a write that fails or
    // stops earlier never reaches this step.
    if (! runStep ("write FW version", result, valueStep (0x27, canonicalVersionNumber (versionText))))
        return stepFailed (result);

    if (ctx.shouldStop())
        return false;

    ctx.progress (1.0);
    return true;
}

bool BootloaderProgrammer::sendPageResendingOnce (const PageWords& words, juce::uint32 crc,
                                                  const char* invalidCrcMessage)
{
    juce::String failure;
    auto check = sendPage (words, crc, failure);

    // A CRC mismatch sends the whole page once more. A failed resend replaces failure with the
    // second attempt's text.
    if (check == PageCheck::differs)
        check = sendPage (words, crc, failure);

    if (check == PageCheck::failed)
    {
        lastError = failure;
        return false;
    }

    if (check == PageCheck::differs)
    {
        // The support information is read from the link only when the second check also differs.
        lastError = juce::String (invalidCrcMessage) + ", please try again (support info: " + link.supportInfo() + ")";
        return false;
    }

    return true;
}

bool BootloaderProgrammer::writePage (const PageWords& words, juce::uint32 crc, juce::uint32 pageWord,
                                      const char* invalidCrcMessage, double progressAfterSend,
                                      double progressAfterProgram)
{
    if (! sendPageResendingOnce (words, crc, invalidCrcMessage))
        return false;

    if (ctx.shouldStop())
        return false;

    ctx.progress (progressAfterSend);
    auto result = LinkResult::Ok;

    // The page is programmed only after the device confirmed its CRC; 0x37 carries the page word.
    if (! runStep ("program page", result, valueStep (0x37, pageWord)))
        return stepFailed (result);

    if (ctx.shouldStop())
        return false;

    ctx.progress (progressAfterProgram);
    return true;
}

bool BootloaderProgrammer::sendRestartCommand (LinkResult& result)
{
    // Reset first, so a result left from an earlier step never leaks into this one.
    result = LinkResult::Ok;
    return runStep ("restart to normal firmware", result, commandStep (0x01));
}
} // namespace Korvane
