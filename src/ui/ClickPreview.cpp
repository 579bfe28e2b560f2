/*
 * Shows a prepared click as its waveform, a label with its length and peak, and a play button, and
 * plays it through the given output. togglePlayback loads the image into ClickPlayback and starts
 * the output. A 50 ms timer then waits for the end, and stopPlayback stops both the timer and the
 * output. Each change of click or play permission first stops playback and then refreshes the
 * button, whose text, enabled state and tooltip follow playing, playAllowed and the output's
 * reason.
 */
#include "ui/ClickPreview.h"

namespace Korvane
{
ClickPreview::ClickPreview (AudioOutput& outputToUse) : output (outputToUse)
{
    // The children are added hidden and appear only once show() has a click.
    for (auto* c : std::initializer_list<juce::Component*> { &waveform, &levelsLabel, &playButton })
        addChildComponent (c);

    waveform.setComponentID ("clickWaveform");
    levelsLabel.setComponentID ("clickLevelsLabel");
    playButton.setComponentID ("playClickButton");
    levelsLabel.setFont (juce::Font (13.0f));
    levelsLabel.setJustificationType (juce::Justification::centred);
    // The length of the device's whole sample buffer in milliseconds, used for the tooltip.
    const auto clickMs = 1000.0 * ClickData::sampleCount / ClickData::deviceRate;
    levelsLabel.setTooltip ("How long the click sounds of the " + juce::String (clickMs, 1)
                            + " ms the device plays, and its loudest sample");
    playButton.onClick = [this] { togglePlayback(); };
    setInterceptsMouseClicks (false, true); // the label underneath shows through
}

ClickPreview::~ClickPreview()
{
    stopPlayback();
}

void ClickPreview::show (const ClickImage& clickImage)
{
    stopPlayback();
    image = clickImage;
    waveform.setClick (image);
    levelsLabel.setText (describe (measureClick (image)), juce::dontSendNotification);

    for (auto* c : std::initializer_list<juce::Component*> { &waveform, &levelsLabel, &playButton })
        c->setVisible (true);

    updatePlayButton();
}

void ClickPreview::clear()
{
    stopPlayback();
    waveform.clear();

    for (auto* c : std::initializer_list<juce::Component*> { &waveform, &levelsLabel, &playButton })
        c->setVisible (false);
}

void ClickPreview::setPlayAllowed (bool allowed)
{
    playAllowed = allowed;

    if (! allowed)
        stopPlayback();

    updatePlayButton();
}

juce::String ClickPreview::describe (const ClickLevels& levels)
{
    // A silent click has no sounding length or peak to show.
    if (levels.silent)
        return "Silent";

    return juce::String (levels.soundingMs, 1) + " ms, peak " + juce::String (levels.peakDbfs, 1) + " dBFS";
}

void ClickPreview::resized()
{
    auto area = getLocalBounds();
    playButton.setBounds (area.removeFromRight (56).reduced (0, 4));
    levelsLabel.setBounds (area.removeFromRight (170));
    waveform.setBounds (area.reduced (0, 1));
}

void ClickPreview::togglePlayback()
{
    if (playing)
    {
        stopPlayback();
        return;
    }

    // load may only run while no output pulls; playing is false here, so the output has already
    // been stopped.
    playback.load (image);

    if (! output.start (playback))
    {
        updatePlayButton(); // the output went away: the tooltip says so
        return;
    }

    playing = true;
    ticksSinceEnd = 0;
    startTimer (50);
    updatePlayButton();
}

void ClickPreview::stopPlayback()
{
    stopTimer();

    // The output is stopped only if this preview started it.
    if (playing)
        output.stop();

    playing = false;
    updatePlayButton();
}

void ClickPreview::updatePlayButton()
{
    // Asked only once there is a click to play: looking for an output opens the sound system.
    const auto reason = hasClick() ? output.unavailableReason() : juce::String();
    playButton.setButtonText (playing ? "Stop" : "Play");
    // Play stays disabled while the panel is busy or while the output gives a reason it cannot
    // play.
    playButton.setEnabled (playAllowed && reason.isEmpty());
    playButton.setTooltip (reason.isNotEmpty() ? reason : juce::String (playing ? "Stop playing the click" : "Play the click as the device will"));
}

void ClickPreview::timerCallback()
{
    // One more tick after the last frame was handed over, so the output's own buffer
    // plays out before the device is closed.
    if (playback.hasFinished() && ++ticksSinceEnd > 1)
        stopPlayback();
}
} // namespace Korvane
