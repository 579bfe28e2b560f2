// The custom click jobs on the job thread: upload into one user slot, deletion of all,
// and the preparation of the image they write.
#include "firmware/FirmwareUpgrader.h"

#include "base/Crc32Words.h"

namespace Korvane
{
namespace
{
    constexpr int pagesPerSlot = 8;
    constexpr int bytesPerPage = 1024;

    /** Slot n (1..4) lives in pages 88 + 8n .. 95 + 8n. */
    int firstPageOfSlot (int slot) { return 88 + pagesPerSlot * slot; }
} // namespace

bool FirmwareUpgrader::prepareClickFile (const juce::String& path, bool fadeIn, bool fadeOut, bool normalize,
                                         bool resample)
{
    if (clickData.prepareClick (path, fadeIn, fadeOut, normalize, resample))
        return true;

    lastError = clickData.error;
    return false;
}

bool FirmwareUpgrader::uploadClickPages (int slot)
{
    if (! connectBootloader())
        return false;

    auto done = 0.1;

    for (int i = 0; i < pagesPerSlot; ++i)
    {
        std::array<juce::uint32, PackageLayout::pageDataWords> words {};
        for (size_t w = 0; w < words.size(); ++w)
            words[w] = readLE32 (clickData.samples.data() + bytesPerPage * i + 4 * (int) w);

        const auto crc = crc32Words (words.data(), words.size());

        if (! sendPageResendingOnce (words, crc, "An error occured while sending the data to the device (invalid CRC)"))
            return false;

        if (ctx.shouldStop())
            return false;

        done += 0.055;
        ctx.progress (done);
        auto result = LinkResult::Ok;

        if (! runStep ("program page", result, valueStep (0x37, (juce::uint32) (firstPageOfSlot (slot) + i))))
        {
            lastError = errorTextFor (result);
            return false;
        }

        if (ctx.shouldStop())
            return false;

        done += 0.06;
        ctx.progress (done); // 1.02 after the eighth page: the window is handed 1.0
    }

    ctx.progress (1.0);
    return true;
}

// Only a restart that brought the device back ends a click job well; its message
// says the pages are written either way.
void FirmwareUpgrader::restartAfterClickJob (const juce::String& jobName)
{
    auto result = LinkResult::Ok;

    switch (restartToNormalFirmware (true, result, false, {}))
    {
        case RestartOutcome::back:
            succeeded = true;
            clickJobCode = 0;
            clickJobPending = false;
            break;
        case RestartOutcome::commandFailed:
            lastError = jobName + " was successful, but failed to restart the device";
            break;
        case RestartOutcome::notBack:
        default:
            lastError = jobName + " was successful, but failed to reconnect to the device after restarting";
            break;
    }
}

void FirmwareUpgrader::runClickUpload()
{
    ctx.status ("Uploading custom click to device...");

    // Never a half-prepared or failed image: the device would play it.
    if (! clickData.valid)
    {
        lastError = clickData.error.isNotEmpty() ? clickData.error
                                                 : juce::String ("No custom click has been prepared, please select an audio file");
        return;
    }

    if (uploadClickPages (clickJobCode))
        restartAfterClickJob ("Custom click upload");
}

void FirmwareUpgrader::runClickDeletion()
{
    ctx.status ("Deleting custom clicks from device...");
    bool allErased = true;

    // Every slot is tried whatever happened to the ones before; the bootloader is
    // entered once.
    for (int slot = 1; slot <= 4; ++slot)
    {
        if (ctx.shouldStop())
            return;

        allErased = uploadClickPages (slot) && allErased;
    }

    if (! allErased)
        return;

    ctx.status ("All done - restarting device...");
    restartAfterClickJob ("Custom click deletion");
}
} // namespace Korvane
