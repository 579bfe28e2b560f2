/*
 * Holds the decoded click samples and paints them as one bar per pixel column, from the lowest to
 * the highest sample. rowFor maps the values to rows. Nothing is painted until setClick.
 */
#include "ui/ClickWaveform.h"

#include <cmath>

namespace Korvane
{
void ClickWaveform::setClick (const ClickImage& image)
{
    samples = decodeClick (image);
    shown = true;
    repaint();
}

void ClickWaveform::clear()
{
    shown = false;
    repaint();
}

int ClickWaveform::rowFor (float value, int height)
{
    const auto half = (float) (height - 1) / 2.0f;
    // For example, a height of 101 gives half = 50, so 1.0 maps to row 0, 0 to row 50 and -1.0 to
    // row 100; the + 0.5 rounds to the nearest row.
    return juce::jlimit (0, height - 1, (int) std::floor (half - juce::jlimit (-1.0f, 1.0f, value) * half + 0.5f));
}

void ClickWaveform::paint (juce::Graphics& g)
{
    if (! shown)
        return;

    const int width = getWidth(), height = getHeight();
    g.fillAll (backgroundColour);
    g.setColour (waveColour);

    // Whole pixels only: a column shows exactly the samples it spans, with no smoothing
    // that could make a silent stretch look like sound.
    for (int x = 0; x < width; ++x)
    {
        const auto first = (size_t) ((juce::int64) x * ClickData::sampleCount / width);
        // Each column gets at least one sample, so a width greater than the sample count still
        // finds a range.
        const auto end = std::max (first + 1, (size_t) ((juce::int64) (x + 1) * ClickData::sampleCount / width));
        const auto [low, high] = std::minmax_element (samples.begin() + (std::ptrdiff_t) first,
                                                      samples.begin() + (std::ptrdiff_t) end);
        const auto top = rowFor (*high, height), bottom = rowFor (*low, height);
        g.fillRect (x, top, 1, bottom - top + 1);
    }
}
} // namespace Korvane
