#pragma once

#include <juce_core/juce_core.h>

namespace Korvane
{
class BootloaderLink;

/** Outcome of a framed bootloader exchange. */
enum class LinkResult
{
    Ok = 0,           // sent and answered (for queryValue: the answer passed its check)
    NotConnected = 1, // link closed, or the device vanished during the exchange
    Timeout = 2,      // a transfer timed out
    Failed = 3,       // USB not initialised, short transfer, or another USB error
    BadReply = 4      // queryValue only: the reply failed its complement check
};

/** The user message for a link result, with the support information of the given
    bootloader link (last USB code, command and reply). Ok means the device answered
    with a word the step did not accept. */
juce::String errorTextFor (LinkResult result, const BootloaderLink& supportSource);
} // namespace Korvane
