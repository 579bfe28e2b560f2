#pragma once

#include "cli/CommandRequest.h"
#include "jobs/DirectJobRunner.h"

#include <iosfwd>

namespace Korvane::Cli
{
/** Shows a job on stderr: a bar redrawn in place on a terminal, a plain line per status
    or per tenth otherwise, or one JSON object per change. Nothing with --quiet or
    --progress=none. */
class TerminalProgress final : public ProgressSink
{
public:
    TerminalProgress (std::ostream& stream, ProgressStyle style, bool streamIsTerminal);
    ~TerminalProgress() override;

    void progress (double value) override;
    void status (const juce::String& text) override;
    /** Ends a bar's line, so that what follows starts on a line of its own. */
    void finish();

private:
    void show();

    std::ostream& out;
    ProgressStyle style;
    int percent = -1;
    int shownPercent = -1;
    juce::String statusText;
    bool barDrawn = false;
};
} // namespace Korvane::Cli
