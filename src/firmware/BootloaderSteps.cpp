// The conversation with the device's bootloader: entering it, the verification pass
// (every page CRC-checked, nothing written) and the programming pass.
#include "firmware/FirmwareUpgrader.h"

namespace Korvane
{
namespace
{
    constexpr juce::uint32 accepted = 0xC0;
    constexpr juce::uint32 chunkAccepted = 0xC1;
    constexpr juce::uint32 crcMatches = 0xC7;
    constexpr juce::uint32 crcDiffers = 0xD7;
    constexpr int firstChunkCommand = 0x70;
    constexpr int chunkCount = 17;        // 0x70..0x80, 15 words each
    constexpr int lastWordCommand = 0x81; // word 255 alone
    constexpr int wordsPerChunk = 15;

    /** A reply other than the expected one may be a late answer to an earlier request:
        the link then drains its endpoint before the next one. */
    bool acceptedReply (BootloaderLink& link, LinkResult result, juce::uint32 reply, juce::uint32 expected)
    {
        // A transport failure is not noted here; only a completed exchange with the wrong word is.
        if (result == LinkResult::Ok && reply != expected)
            link.noteUnexpectedReply();

        return result == LinkResult::Ok && reply == expected;
    }
} // namespace

bool FirmwareUpgrader::runStep (const char* label, LinkResult& result, const Step& step)
{
    // A step runs up to three times. result keeps the code of the last attempt, which the caller
    // turns into an error text.
    for (int attempt = 1; attempt <= 3; ++attempt)
        if (step (result))
            return true;

    DBG ("Bootloader step failed three times: " << label);
    // DBG compiles to nothing in release builds, where label would otherwise go unused.
    juce::ignoreUnused (label);
    return false;
}

juce::uint32 FirmwareUpgrader::sendPage (const std::array<juce::uint32, PackageLayout::pageDataWords>& words,
                                         juce::uint32 crc, juce::String& failure)
{
    auto result = LinkResult::Ok;

    const auto sendData = [this, &words] (LinkResult& r)
    {
        juce::uint32 reply = 0;

        // Chunk k carries words 15k to 15k+14 under command 0x70+k. Chunk 16 (0x80) carries words
        // 240 to 254, so 17 chunks cover words 0 to 254.
        for (int k = 0; k < chunkCount; ++k)
        {
            r = session.bootloader().exchangeChunk (firstChunkCommand + k, words.data() + wordsPerChunk * k, reply);

            if (! acceptedReply (session.bootloader(), r, reply, chunkAccepted))
                return false;
        }

        // Word 255 is sent alone, and its answer is 0xC0 rather than the per-chunk 0xC1.
        r = session.bootloader().exchangeChunk (lastWordCommand, words.data() + 255, reply);
        return acceptedReply (session.bootloader(), r, reply, accepted);
    };

    juce::uint32 crcReply = 0;

    const auto checkCrc = [this, crc, &crcReply] (LinkResult& r)
    {
        r = session.bootloader().exchangeValue (0x30, crc, crcReply);

        if (r == LinkResult::Ok && crcReply != crcMatches && crcReply != crcDiffers)
            session.bootloader().noteUnexpectedReply();

        // Both CRC answers complete the step; whether a mismatch is fatal is left to the caller.
        return r == LinkResult::Ok && (crcReply == crcMatches || crcReply == crcDiffers);
    };

    // A retried data send restarts at chunk 0. The CRC check runs only after all 256 words were
    // accepted.
    if (runStep ("send page data", result, sendData) && runStep ("check CRC", result, checkCrc))
        return crcReply;

    // Both CRC answers are non-zero, so 0 marks a failed step; failure then holds the link's
    // message.
    failure = errorTextFor (result);
    return 0;
}

//==============================================================================
bool FirmwareUpgrader::connectBootloader()
{
    ctx.progress (0.0);

    // A session already in bootloader mode is used as it is, without being identified again.
    if (session.mode() == ConnectionMode::Bootloader)
        return true;

    if (! enterBootloader())
        return false;

    // A stop, a USB error and a device that never appeared each set lastError differently; a stop
    // leaves it unchanged.
    switch (waitForBootloader())
    {
        case BootloaderWait::found:
            break;
        case BootloaderWait::stopped:
            return false;
        case BootloaderWait::usbError:
            lastError = errorTextFor (LinkResult::Failed);
            return false;
        case BootloaderWait::notFound:
        default:
            lastError = "Failed to connect to the device in bootloader mode, is your device showing 'rdy' "
                        "or has a green light on?";
            return false;
    }

    // Identify it again; a bootloader naming another model than the firmware did
    // cannot be trusted with this package.
    const auto modelBefore = session.modelType();

    // The model stored before this call is compared with the one that identifyBootloader leaves in
    // the session.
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

    // Stopping after identification also forgets the connection, so a later call goes through the
    // full connection again.
    if (ctx.shouldStop())
    {
        session.forgetConnection();
        return false;
    }

    ctx.progress (0.1);
    return true;
}

bool FirmwareUpgrader::enterBootloader()
{
    // In MIDI mode this succeeds even when nothing could be sent, so the caller always proceeds to
    // the wait.
    if (session.mode() == ConnectionMode::Midi)
    {
        // Without ready ports nothing is sent; the wait still looks for a bootloader.
        if (session.midi().isReady())
            session.midi().sendBootloaderRequest();

        return true;
    }

    // Over USB, command 0x31 on the normal-mode link must be acknowledged.
    if (session.normal().sendCommand (0x31))
        return true;

    lastError = "Failed to communicate with the device over USB, please try again";
    return false;
}

FirmwareUpgrader::BootloaderWait FirmwareUpgrader::waitForBootloader()
{
    for (int attempts = 0;;)
    {
        // Each look first waits restartWaitMs, which gives the device time to restart, and returns
        // at once when a stop is requested.
        if (ctx.waitAndCheckStop (restartWaitMs))
            return BootloaderWait::stopped;

        // Progress rises by 0.02 per look while below 0.1: 0, 0.02, 0.04, 0.06, 0.08, then stays
        // unreported.
        if (attempts * 0.02 < 0.1)
            ctx.progress (attempts * 0.02);

        if (session.bootloader().hasInitFailed())
            return BootloaderWait::usbError;

        // A link that is already connected is checked with query 0x10 first. If that fails, it is
        // marked disconnected and opened afresh.
        if (session.bootloader().isConnected())
        {
            session.bootloader().rescan();
            juce::uint16 model = 0;

            if (session.bootloader().queryValue (0x10, model) == LinkResult::Ok)
                return BootloaderWait::found;

            session.bootloader().markDisconnected();
        }

        const auto opened = session.bootloader().open();

        if (opened == 0)
        {
            session.bootloader().markConnected();
            return BootloaderWait::found;
        }

        // Only "no device" means the bootloader is not there yet. Any other open error ends the
        // wait as a USB error.
        if (opened != usbErrorNoDevice)
            return BootloaderWait::usbError;

        // Only looks that found no device count toward restartLooks.
        if (++attempts >= restartLooks)
            return BootloaderWait::notFound;
    }
}

//==============================================================================
bool FirmwareUpgrader::verifyFirmware (const juce::String& versionText)
{
    if (! connectBootloader())
        return false;

    const auto pages = (int) catalogue.getPageCount();

    for (int k = 0; k < pages; ++k)
    {
        currentPage = k;

        if (ctx.shouldStop())
            return false;

        juce::String failure;
        // Verification sends every page and asks the device to compare CRCs, but never issues the
        // program command 0x37.
        const auto reply = sendPage (catalogue.pageDataWords (k), catalogue.pageCrc (k), failure);

        if (reply == 0)
        {
            lastError = failure;
            return false;
        }

        // The device's own CRC disagrees: this package is not for it. Nothing was written.
        if (reply != crcMatches)
        {
            lastError = "The firmware '" + versionText + "' seems to be invalid, please try again and contact support";
            return false;
        }

        // Progress runs from 0.1 to 1.0 across the pages: with 4 pages, page 0 reports 0.325 and
        // page 3 reports 1.0.
        ctx.progress (0.1 + (k + 1) * 0.9 / pages);
    }

    ctx.progress (1.0);
    return true;
}

FirmwareUpgrader::Step FirmwareUpgrader::commandStep (int command)
{
    return [this, command] (LinkResult& r)
    {
        juce::uint32 reply = 0;
        r = session.bootloader().exchangeCommand (command, reply);
        // Plain commands and value commands both expect the reply 0xC0.
        return acceptedReply (session.bootloader(), r, reply, accepted);
    };
}

FirmwareUpgrader::Step FirmwareUpgrader::valueStep (int command, juce::uint32 value)
{
    return [this, command, value] (LinkResult& r)
    {
        juce::uint32 reply = 0;
        r = session.bootloader().exchangeValue (command, value, reply);
        return acceptedReply (session.bootloader(), r, reply, accepted);
    };
}

bool FirmwareUpgrader::writeFirmware (const juce::String& versionText)
{
    ctx.progress (0.0);
    auto result = LinkResult::Ok;

    // Every failed step ends with its link message; every stop check ends silently.
    const auto stepFailed = [this, &result]
    {
        lastError = errorTextFor (result);
        return false;
    };

    const auto iv = catalogue.initVector();
    const auto sendIv = [this, &iv] (LinkResult& r)
    {
        juce::uint32 reply = 0;
        r = session.bootloader().exchangeInitVector (iv.data(), reply);
        return acceptedReply (session.bootloader(), r, reply, accepted);
    };

    // The IV goes first and the firmware version is erased before any page is programmed. The new
    // version is written only after every page and empty-page erase has succeeded.
    if (! runStep ("send AES IV", result, sendIv))
        return stepFailed();

    if (ctx.shouldStop())
        return false;

    ctx.progress (0.05);

    if (! runStep ("erase FW version", result, commandStep (0x21)))
        return stepFailed();

    if (ctx.shouldStop())
        return false;

    ctx.progress (0.1);

    // programPage sets lastError itself, so a failure here returns without stepFailed.
    for (int k = 0; k < (int) catalogue.getPageCount(); ++k)
        if (! programPage (k))
            return false;

    for (auto page : catalogue.emptyPages())
    {
        // Each page listed as empty is erased by number with command 0x20.
        if (! runStep ("erase empty page", result, valueStep (0x20, (juce::uint32) page)))
            return stepFailed();

        if (ctx.shouldStop())
            return false;

        // Every empty-page erase reports the same 0.9, between the page range, which ends at 0.85,
        // and the final 1.0.
        ctx.progress (0.9);
    }

    // The version text is sent as the single number that canonicalVersionNumber produces, with
    // command 0x27.
    if (! runStep ("write FW version", result, valueStep (0x27, canonicalVersionNumber (versionText))))
        return stepFailed();

    if (ctx.shouldStop())
        return false;

    ctx.progress (1.0);
    return true;
}

bool FirmwareUpgrader::sendPageResendingOnce (const std::array<juce::uint32, PackageLayout::pageDataWords>& words,
                                              juce::uint32 crc, const char* invalidCrcMessage)
{
    juce::String failure;
    auto reply = sendPage (words, crc, failure);

    // A CRC mismatch triggers one full re-send. If the re-send fails, its failure text replaces
    // the first.
    if (reply != 0 && reply != crcMatches)
        reply = sendPage (words, crc, failure);

    if (reply == 0)
    {
        lastError = failure;
        return false;
    }

    if (reply != crcMatches)
    {
        // A mismatch after the re-send includes the bootloader's support info in the message.
        lastError = juce::String (invalidCrcMessage) + ", please try again (support info: "
                  + session.bootloader().supportInfo() + ")";
        return false;
    }

    return true;
}

// One page of the programming pass: sent and CRC-checked (one re-send on a mismatch),
// then programmed.
bool FirmwareUpgrader::programPage (int record)
{
    currentPage = record;
    const auto pages = (double) catalogue.getPageCount();
    const auto words = catalogue.pageDataWords (record);
    const auto crc = catalogue.pageCrc (record);

    if (! sendPageResendingOnce (words, crc, "An error occured while writing the firmware (invalid CRC)"))
        return false;

    if (ctx.shouldStop())
        return false;

    // Each page takes two progress steps of 0.375 / pages from 0.1 onward. With 4 pages, page 0
    // reports about 0.194 after its check and 0.2875 after programming; the last page ends at
    // 0.85.
    ctx.progress (0.1 + (2 * record + 1) * 0.375 / pages);
    auto result = LinkResult::Ok;

    // Command 0x37 carries the page's own word from the catalogue and programs the page that was
    // just verified.
    if (! runStep ("program page", result, valueStep (0x37, catalogue.pageWord (record))))
    {
        lastError = errorTextFor (result);
        return false;
    }

    if (ctx.shouldStop())
        return false;

    ctx.progress (0.1 + (2 * record + 2) * 0.375 / pages);
    return true;
}
} // namespace Korvane
