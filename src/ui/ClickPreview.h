#pragma once

#include "ui/AudioOutput.h"
#include "ui/ClickPlayback.h"
#include "ui/ClickWaveform.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvane
{
/** The click an upload would send, before it is sent: its waveform, how long it sounds
    and its peak, and a button that plays it on the default audio output (pressed again,
    it stops). Shows nothing while it holds no click. */
class ClickPreview final : public juce::Component, private juce::Timer
{
public:
    explicit ClickPreview (AudioOutput& output);
    ~ClickPreview() override;

    /** Shows a prepared click, stopping any playback of the one before. */
    void show (const ClickImage& image);
    void clear();
    bool hasClick() const { return waveform.hasClick(); }
    /** The click shown (meaningful while hasClick()). */
    const ClickImage& click() const { return image; }

    /** The play button is usable only while `allowed` (the panel is not busy) and an
        output exists. */
    void setPlayAllowed (bool allowed);

    void resized() override;

    static juce::String describe (const ClickLevels& levels);

private:
    void togglePlayback();
    void stopPlayback();
    void updatePlayButton();
    void timerCallback() override;

    AudioOutput& output;
    ClickPlayback playback;
    ClickImage image {};
    bool playing = false, playAllowed = true;
    int ticksSinceEnd = 0;

    ClickWaveform waveform;
    juce::Label levelsLabel;
    juce::TextButton playButton { "Play" };
};
} // namespace Korvane
