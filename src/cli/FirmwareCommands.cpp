// `firmware list`, `firmware check` and `firmware update`: the panel's "Check for FW
// Updates", its offers, and the update job.
#include "cli/CommandRunner.h"

#include "firmware/FirmwareCatalogue.h"
#include "firmware/FirmwareOffer.h"
#include "jobs/FirmwareUpdateJob.h"

namespace Korvane::Cli
{
namespace
{
    const char* offerName (FirmwareOffer offer)
    {
        switch (offer)
        {
            case FirmwareOffer::installWithoutAsking: return "install";
            case FirmwareOffer::upToDate:             return "up to date";
            case FirmwareOffer::upgrade:              return "upgrade";
            case FirmwareOffer::downgrade:            return "downgrade";
            default:                                  return "";
        }
    }

    FirmwareVersion versionFromText (const juce::String& text)
    {
        // The parsed `number` is what offers and the post-update check compare; `text` is what the
        // messages show.
        FirmwareVersion version;
        version.setFromText (text);
        return version;
    }
} // namespace

bool CommandRunner::fetchFirmwareList (juce::StringArray& versions, CommandResult& failure)
{
    FirmwareCatalogue catalogue (env.serviceBase);
    // An empty reason means the list was fetched.
    const auto reason = catalogue.fetchCatalogue (status().device.modelType);

    // Checked before the reason, so a Ctrl-C during the download is exit 130, not a failure to
    // download.
    if (interrupted)
    {
        failure = interruptedResult ("Nothing was changed on the device.");
        return false;
    }

    if (reason.isNotEmpty())
    {
        // Exit 1, with the catalogue's reason appended.
        failure = CommandResult::failure (exitFailed, "Failed to download firmware list: The list of available firmwares "
                                                      "for your device could not be retrieved: " + reason);
        return false;
    }

    // Element 0 is the newest, which check and update rely on.
    versions = catalogue.versionTexts();
    return true;
}

CommandResult CommandRunner::listFirmware()
{
    CommandResult result;
    juce::StringArray versions;

    // `result` first holds a refusal or a failure; on success it becomes the reply.
    if (! detectDevice (Need::updatable, result) || ! fetchFirmwareList (versions, result))
        return result;

    // An empty list is still a success here (exit 0), unlike firmware check.
    result.message = versions.isEmpty() ? "The service offers no firmware for this device."
                                        : "Firmware versions offered for your " + modelDisplayName (status().device.modelType)
                                              + ", newest first:\n" + versions.joinIntoString ("\n");
    return result.set ("versions", versions).set ("device", deviceFields());
}

CommandResult CommandRunner::checkFirmware()
{
    CommandResult result;
    juce::StringArray versions;

    if (! detectDevice (Need::updatable, result) || ! fetchFirmwareList (versions, result))
        return result;

    const auto model = modelDisplayName (status().device.modelType);

    // With nothing offered there is nothing to compare against, so this fails with exit 1.
    if (versions.isEmpty())
        return CommandResult::failure (exitFailed, "The service offers no firmware for your " + model + ".");

    const auto current = status().device.firmwareVersion;
    const auto newest = versionFromText (versions[0]);
    // The offer compares the device's reported number with the newest version's parsed number, not
    // the version texts.
    const auto offer = firmwareOfferFor (status().device.reportedNumber, newest.number);

    switch (offer)
    {
        case FirmwareOffer::upToDate:
            result.message = "Your " + model + " already has the latest firmware.\n\nCurrent firmware version: FW " + current.text;
            break;
        case FirmwareOffer::upgrade:
            result.message = "The current firmware of your " + model + " is FW " + current.text
                           + "\n\nNew firmware available: FW " + newest.text;
            break;
        case FirmwareOffer::downgrade:
            result.message = "The current firmware of your " + model + " is FW " + current.text
                           + ". The latest public firmware available is version " + newest.text + ".";
            break;
        // This branch also covers any offer value not named above.
        case FirmwareOffer::installWithoutAsking:
        default:
            result.message = "Your " + model + " holds no valid firmware. The latest public firmware available is version "
                           + newest.text + ".";
            break;
    }

    // "newest" is the text of the list's first entry, whatever the offer.
    return result.set ("offer", offerName (offer)).set ("newest", newest.text).set ("device", deviceFields());
}

CommandResult CommandRunner::updateFirmware (const CommandRequest& request)
{
    // One operand at most, checked before the device is detected.
    if (request.operands.size() > 1)
        return CommandResult::failure (exitUsage, "firmware update takes one VERSION at most");

    CommandResult result;
    juce::StringArray versions;

    if (! detectDevice (Need::updatable, result) || ! fetchFirmwareList (versions, result))
        return result;

    const auto model = modelDisplayName (status().device.modelType);
    const auto current = status().device.firmwareVersion;
    // With no operand the newest is taken; on an empty list versions[0] is an empty string.
    const auto wanted = request.operands.isEmpty() ? versions[0] : request.operands[0];

    // Example: an empty list and no operand leave `wanted` empty, so the reply is exit 2 ending in
    // "." without a list. A named version must match an offered text exactly.
    if (wanted.isEmpty() || ! versions.contains (wanted))
        return CommandResult::failure (exitUsage, "The service offers no firmware version '" + wanted + "' for your " + model
                                                      + (versions.isEmpty() ? juce::String (".")
                                                                            : "; it offers " + versions.joinIntoString (", ") + "."));

    const auto target = versionFromText (wanted);
    const auto offer = firmwareOfferFor (status().device.reportedNumber, target.number);

    // Only the default target stops here as up to date; naming the current version explicitly
    // asks, then reinstalls it.
    if (offer == FirmwareOffer::upToDate && request.operands.isEmpty())
    {
        result.message = "Your " + model + " already has the latest firmware.\n\nCurrent firmware version: FW " + current.text;
        return result.set ("device", deviceFields());
    }

    // Only a device without any firmware version is updated without a question, as the
    // panel does.
    const auto question = offer == FirmwareOffer::downgrade
                            ? "Do you want to DOWNGRADE your " + model + " from FW " + current.text + " to FW " + target.text + "?"
                            : "Update your " + model + " from FW " + current.text + " to FW " + target.text + "?";

    // A device holding no valid firmware is updated without a question even without --yes.
    if (offer != FirmwareOffer::installWithoutAsking && ! confirm (request, question, result))
        return result;

    FirmwareUpdateJob job (session(), env, target.text);
    const auto outcome = runJob (job);

    // The job failed on an interrupt; detection decides which of the two replies fits.
    if (interrupted && ! outcome.success)
    {
        detectAfterStop();

        // Stopped while the device started its new firmware: nothing is left to do.
        if (status().isNormal() && status().device.firmwareVersion.number == target.number)
            return stoppedJobResult ("The update had finished: your " + model + " runs FW " + target.text + ".");

        return stoppedJobResult ("To finish, run the update again: a device left in its bootloader waits there until it "
                                 "has its firmware.");
    }

    if (! outcome.success)
        return CommandResult::failure (exitFailed, "The update of your " + model + " to FW " + target.text
                                                       + " failed, please try again or contact support.\n\nError: "
                                                       + outcome.message);

    // Detects again so the returned device fields show the new firmware, not the one read before
    // the update.
    statusTracker.update (session().detect(), session().lastError());
    result.message = "Your " + model + " has been successfully updated to FW " + target.text + ".";
    return result.set ("version", target.text).set ("device", deviceFields());
}
} // namespace Korvane::Cli
