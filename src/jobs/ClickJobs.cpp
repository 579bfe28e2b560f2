/*
 * Writes click images into the user slots through the bootloader and restarts the device
 * afterwards. writeSlot connects, turns each of a slot's eight 1024-byte pages into little-endian
 * words and passes them, with their CRC and page number, to BootloaderProgrammer::writePage.
 * restartAfterWriting sends the restart and waits for the normal firmware. The upload job writes
 * one slot; the deletion job writes an erased image into all four.
 */
#include "jobs/ClickJobs.h"

#include "base/Crc32Words.h"
#include "jobs/BootloaderProgrammer.h"
#include "jobs/DeviceRestart.h"

namespace Korvane
{
namespace
{
    constexpr int pagesPerSlot = 8;
    constexpr int bytesPerPage = 1024;

    /** Slot n (1..4) lives in pages 88 + 8n .. 95 + 8n. */
    int firstPageOfSlot (int slot) { return 88 + pagesPerSlot * slot; }
} // namespace

bool ClickJob::writeSlot (BootloaderProgrammer& programmer, const ClickImage& image, int slot, juce::String& error)
{
    if (! programmer.connect())
    {
        error = programmer.error();
        return false;
    }

    auto done = 0.1;

    for (int i = 0; i < pagesPerSlot; ++i)
    {
        BootloaderProgrammer::PageWords words {};
        // Word w of page i starts at byte 1024 × i + 4 × w; for example, page 2 word 3 starts at
        // byte 2060.
        for (size_t w = 0; w < words.size(); ++w)
            words[w] = readLE32 (image.data() + bytesPerPage * i + 4 * (int) w);

        // 1.02 after the eighth page: the context shows 1.0.
        const auto afterSend = done + 0.055;
        const auto afterProgram = afterSend + 0.06;
        done = afterProgram;

        if (! programmer.writePage (words, crc32Words (words.data(), words.size()),
                                    (juce::uint32) (firstPageOfSlot (slot) + i),
                                    "An error occured while sending the data to the device (invalid CRC)", afterSend,
                                    afterProgram))
        {
            error = programmer.error();
            return false;
        }
    }

    return true;
}

bool ClickJob::restartAfterWriting (JobContext& ctx, const juce::String& jobName, juce::String& error)
{
    ctx.progress (0.0);
    auto result = LinkResult::Ok;

    // A fresh programmer on the same session sends the restart. Its own error text is dropped for
    // the job's message.
    if (! BootloaderProgrammer (session, ctx).sendRestartCommand (result))
    {
        error = jobName + " was successful, but failed to restart the device";
        return false;
    }

    // Progress is shown here because this restart is the last phase the user watches.
    if (! DeviceRestart (session, ctx).waitForNormalFirmware (true))
    {
        error = jobName + " was successful, but failed to reconnect to the device after restarting";
        return false;
    }

    return true;
}

//==============================================================================
ClickUploadJob::ClickUploadJob (DeviceSession& deviceSession, int slotNumber, const ClickImage& clickImage)
    : ClickJob (deviceSession), slot (slotNumber), image (clickImage)
{
}

bool ClickUploadJob::body (JobContext& ctx, juce::String& error)
{
    ctx.status (openingStatus());
    BootloaderProgrammer programmer (session, ctx);

    if (! writeSlot (programmer, image, slot, error))
        return false;

    ctx.progress (1.0);
    return restartAfterWriting (ctx, "Custom click upload", error);
}

bool ClickDeletionJob::body (JobContext& ctx, juce::String& error)
{
    ctx.status (openingStatus());
    BootloaderProgrammer programmer (session, ctx);
    const auto erased = erasedClickImage();
    bool allErased = true;

    // Every slot is tried whatever happened to the ones before; the bootloader is
    // entered once. The message is that of the last slot that failed.
    for (int slot = 1; slot <= 4; ++slot)
    {
        if (ctx.shouldStop())
            return false;

        juce::String slotError;

        if (writeSlot (programmer, erased, slot, slotError))
        {
            // connect shows 0 again for the next slot, so progress runs from 0 to 1 once per slot.
            ctx.progress (1.0);
        }
        else
        {
            allErased = false;

            if (slotError.isNotEmpty()) // a stop says nothing
                error = slotError;
        }
    }

    // Any failed slot skips the restart here; DeviceJob::run then sends a device left in its
    // bootloader back to its firmware.
    if (! allErased)
        return false;

    ctx.status ("All done - restarting device...");
    return restartAfterWriting (ctx, "Custom click deletion", error);
}
} // namespace Korvane
