#pragma once

#include "clicks/ClickImage.h"
#include "jobs/DeviceJob.h"

namespace Korvane
{
class BootloaderProgrammer;

/** What both click jobs share: a click image written into a slot's eight pages, and the
    restart that ends the job. */
class ClickJob : public DeviceJob
{
public:
    using DeviceJob::DeviceJob;

protected:
    /** Writes the image into the eight pages of slot 1..4 (pages 88 + 8n .. 95 + 8n)
        through the bootloader; false with the message in `error` (none after a stop). */
    bool writeSlot (BootloaderProgrammer& programmer, const ClickImage& image, int slot, juce::String& error);
    /** Only a restart that brought the device back ends a click job well; its message
        says the pages are written either way. */
    bool restartAfterWriting (JobContext& ctx, const juce::String& jobName, juce::String& error);
};

/** Uploads a prepared click into one user slot, U.1 to U.4. */
class ClickUploadJob final : public ClickJob
{
public:
    ClickUploadJob (DeviceSession& session, int slot, const ClickImage& image);

    JobKind kind() const override { return JobKind::clickUpload; }
    juce::String openingStatus() const override { return "Uploading custom click to device..."; }

private:
    bool body (JobContext& ctx, juce::String& error) override;

    const int slot;
    const ClickImage image;
};

/** Erases all four user slots (the factory reset's last part). */
class ClickDeletionJob final : public ClickJob
{
public:
    using ClickJob::ClickJob;

    JobKind kind() const override { return JobKind::clickDeletion; }
    juce::String openingStatus() const override { return "Deleting custom clicks from device..."; }

private:
    bool body (JobContext& ctx, juce::String& error) override;
};
} // namespace Korvane
