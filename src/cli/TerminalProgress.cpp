/*
 * Renders job progress and status to a stream in one of three styles, chosen once at construction;
 * automatic becomes a bar on a terminal and lines otherwise. progress and status each skip
 * repeated values and then call show, which draws the current percent and status. finish ends an
 * open bar line, and the destructor calls it.
 */
#include "cli/TerminalProgress.h"

#include <ostream>

namespace Korvane::Cli
{
namespace
{
    constexpr int barWidth = 30;

    juce::String barLine (int percent, const juce::String& status)
    {
        // For example, 47% fills 14 of the 30 cells; the initial -1, before any progress arrives,
        // draws as 0.
        const int filled = juce::jmax (0, percent) * barWidth / 100;
        return "\r[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", barWidth - filled)
             + "] " + juce::String (juce::jmax (0, percent)).paddedLeft (' ', 3) + "%  " + status;
    }
} // namespace

TerminalProgress::TerminalProgress (std::ostream& stream, ProgressStyle chosen, bool streamIsTerminal)
    : out (stream), style (chosen)
{
    if (style == ProgressStyle::automatic)
        style = streamIsTerminal ? ProgressStyle::bar : ProgressStyle::lines;
}

TerminalProgress::~TerminalProgress()
{
    finish();
}

void TerminalProgress::progress (double value)
{
    // The value is clamped to 0..1 and rounded, so 0.456 gives 46.
    const int now = juce::roundToInt (juce::jlimit (0.0, 1.0, value) * 100.0);

    if (now == percent)
        return;

    // In lines style a change is shown only when it crosses a tenth or reaches 100: going from 19
    // to 20 prints a line, while going from 20 to 25 does not.
    percent = now;

    // Lines are for logs: one per tenth is enough to see the job move.
    if (style != ProgressStyle::lines || percent / 10 != shownPercent / 10 || percent == 100)
        show();
}

void TerminalProgress::status (const juce::String& text)
{
    if (text == statusText)
        return;

    statusText = text;
    show();
}

void TerminalProgress::show()
{
    const int shown = juce::jmax (0, percent);
    shownPercent = percent;

    switch (style)
    {
        case ProgressStyle::bar:
            // The status may be shorter than the last one: clear the rest of the line.
            out << barLine (percent, statusText) << "\x1b[K" << std::flush;
            barDrawn = true;
            break;
        case ProgressStyle::lines:
            out << shown << "% " << statusText << std::endl;
            break;
        case ProgressStyle::json:
        {
            juce::DynamicObject::Ptr line = new juce::DynamicObject();
            line->setProperty ("progress", shown);
            line->setProperty ("status", statusText);
            out << juce::JSON::toString (juce::var (line.get()), true) << std::endl;
            break;
        }
        case ProgressStyle::automatic:
        case ProgressStyle::none:
        default:
            break;
    }
}

void TerminalProgress::finish()
{
    if (barDrawn)
        out << std::endl;

    barDrawn = false;
}
} // namespace Korvane::Cli
