// The tool proper: the application on the real machine. Its command line is read before
// JUCE starts, so --help and --version answer without opening a display; otherwise JUCE
// starts the application as START_JUCE_APPLICATION would.
#include "app/CommandLine.h"
#include "app/ConfigToolApplication.h"

#include <iostream>

namespace
{
juce::JUCEApplicationBase* createApplication()
{
    return new ConfigToolApplication();
}
} // namespace

int main (int argc, char* argv[])
{
    if (const auto exitCode = Korvane::handleCommandLine (argc, argv, std::cout, std::cerr))
        return *exitCode;

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
