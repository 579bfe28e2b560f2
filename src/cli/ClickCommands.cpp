// `click prepare` and `click upload`: the panel's "Upload click to device", and the click
// it would send written to a file.
#include "cli/CommandRunner.h"

#include "cli/ClickWavFile.h"
#include "clicks/ClickData.h"
#include "jobs/ClickJobs.h"

namespace Korvane::Cli
{
namespace
{
    // Relative paths resolve against the working directory; getChildFile leaves an absolute path
    // as it is.
    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    /** U.1..U.4 (any case, the dot optional) or 1..4; 0 for anything else. */
    int slotNumber (const juce::String& text)
    {
        // Example: "u.3" becomes "U.3", then "3", giving 3. "U12" leaves "12", which is two
        // characters, so it gives 0.
        auto digits = text.trim().toUpperCase();

        // For a lone "U", index 1 is past the end and reads as a null character, so the substring
        // is empty and the result is 0.
        if (digits.startsWith ("U"))
            digits = digits.substring (digits[1] == '.' ? 2 : 1);

        return digits.length() == 1 && digits[0] >= '1' && digits[0] <= '4' ? digits.getIntValue() : 0;
    }

    /** Prepares the click as the panel does, with its texts; false leaves the refusal. */
    bool prepare (const CommandRequest& request, ClickData& click, CommandResult& refusal)
    {
        if (request.operands.size() != 1)
        {
            refusal = CommandResult::failure (exitUsage, request.command + " needs one audio FILE");
            return false;
        }

        const auto file = fileFromArgument (request.operands[0]);

        if (! file.existsAsFile())
        {
            refusal = CommandResult::failure (exitFailed, "File " + file.getFullPathName() + " does not exist");
            return false;
        }

        // The fade, normalize and resample flags come straight from the --no-... options, and each
        // is on by default.
        if (! click.prepareClick (file.getFullPathName(), request.fadeIn, request.fadeOut, request.normalize, request.resample))
        {
            refusal = CommandResult::failure (exitFailed, "Error while processing file: " + click.error);
            return false;
        }

        return true;
    }
} // namespace

CommandResult CommandRunner::prepareClick (const CommandRequest& request)
{
    // The output path is checked before any audio is read, so a missing -o fails with the usage
    // code at once.
    if (request.outputPath.isEmpty())
        return CommandResult::failure (exitUsage, "click prepare needs -o OUT.wav");

    ClickData click;
    CommandResult result;

    // On failure, prepare has already filled result with its refusal, which is returned as it is.
    if (! prepare (request, click, result))
        return result;

    const auto target = fileFromArgument (request.outputPath);
    juce::String error;

    // The samples are written through a temporary file that replaces the target only after a
    // complete write.
    if (! writeClickWav (click.samples, target, error))
        return CommandResult::failure (exitFailed, error);

    result.message = "Wrote the click (" + juce::String (ClickData::sampleCount) + " samples at "
                   + juce::String (ClickData::deviceRate, 2) + " Hz) to " + target.getFullPathName();
    // Fields chain on the returned result: the JSON form gets the output path and the sample
    // count.
    return result.set ("output", target.getFullPathName()).set ("samples", ClickData::sampleCount);
}

CommandResult CommandRunner::uploadClick (const CommandRequest& request)
{
    // The slot is checked first, so a bad slot is reported before any audio is processed or any
    // device is sought.
    const int slot = slotNumber (request.slot);

    if (slot == 0)
        return CommandResult::failure (exitUsage, request.slot.isEmpty() ? juce::String ("click upload needs --slot U.1, U.2, U.3 or U.4")
                                                                        : "no slot '" + request.slot + "': use U.1, U.2, U.3 or U.4");

    ClickData click;
    CommandResult result;

    // prepare runs before detectDevice, so a bad file is reported without looking for a device;
    // either failure leaves its refusal in result.
    if (! prepare (request, click, result) || ! detectDevice (Need::usable, result))
        return result;

    ClickUploadJob job (session(), slot, click.samples);
    const auto outcome = runJob (job);

    // Only a failed job after an interrupt counts as stopped; a job that succeeded despite the
    // interrupt is reported as a success.
    if (interrupted && ! outcome.success)
    {
        detectAfterStop();
        return stoppedJobResult ("To finish, run the upload again; the slot's earlier click may be partly overwritten.");
    }

    // The device's own message is appended after the fixed text, so the user sees both.
    if (! outcome.success)
        return CommandResult::failure (exitFailed, "The upload of the custom click to your device failed, please try again "
                                                   "or contact support.\n\nError: " + outcome.message);

    result.message = "The custom click has been successfully uploaded to your device.";
    return result.set ("slot", "U." + juce::String (slot));
}
} // namespace Korvane::Cli
