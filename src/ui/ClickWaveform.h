#pragma once

#include "clicks/ClickSamples.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvane
{
/** The 4096 samples of a click image, decoded as the device plays them, drawn across
    the component's width: each pixel column spans from the lowest to the highest
    sample that falls in it, and silence is the middle row alone. Nothing is drawn
    while it holds no click. */
class ClickWaveform final : public juce::Component
{
public:
    static inline const juce::Colour waveColour { 0xffd3d3d3 };
    static inline const juce::Colour backgroundColour { 0xff3a3a3a };

    void setClick (const ClickImage& image);
    void clear();
    bool hasClick() const { return shown; }

    void paint (juce::Graphics& g) override;

    /** The pixel row of a sample value (full scale 1.0) in a component `height` tall:
        1.0 is the top row, -1.0 the bottom one, 0 the middle. */
    static int rowFor (float value, int height);

private:
    ClickSamples samples {};
    bool shown = false;
};
} // namespace Korvane
