#pragma once

#include "FirmwareServiceStub.h"
#include "VirtualMidiBackend.h"
#include "VirtualRig.h"
#include "VirtualTimeWaiter.h"

#include "cli/CommandLine.h"

#include <sstream>

namespace Korvane::Test
{
/** A device, the loopback service and the command line, in virtual time: a command is
    one line, and its exit code, stdout and stderr are kept. */
struct CommandRig : UsbRig
{
    Sim::VirtualMidiBackend midi { bus };
    Sim::FirmwareServiceStub service;
    Sim::VirtualTimeWaiter waiter { bus.getClock() };
    Environment env { usb, midi, service.baseUrl(), thisTool(), &waiter };

    int exitCode = -1;
    std::string out, err;

    CommandRig() { bus.getClock().useVirtualTime(); }

    /** Runs `korvane-config-tool ARGS` with the words of `line` (no quoting). */
    int run (const juce::String& line)
    {
        juce::StringArray words;
        words.addTokens (line, " ", "");
        words.removeEmptyStrings();
        return run (words);
    }

    int run (const juce::StringArray& words)
    {
        std::vector<std::string> storage { "korvane-config-tool" };
        for (const auto& word : words)
            storage.push_back (word.toStdString());

        std::vector<const char*> argv;
        for (const auto& s : storage)
            argv.push_back (s.c_str());

        std::ostringstream stdoutText, stderrText;
        exitCode = Cli::runCommandLine ((int) argv.size(), argv.data(), 1, env, stdoutText, stderrText);
        out = stdoutText.str();
        err = stderrText.str();
        return exitCode;
    }

    juce::var json() const { return juce::JSON::parse (juce::String (out)); }
};
} // namespace Korvane::Test
