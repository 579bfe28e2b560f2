#pragma once

#include <juce_core/juce_core.h>

namespace Korvane
{
/** Sound that the audio output pulls on its own thread. */
class SoundSource
{
public:
    virtual ~SoundSource() = default;

    /** Called before the first render, with the output's sample rate. */
    virtual void prepare (double outputRate) = 0;

    /** Writes the next frames into the first `frames` samples of each channel and
        returns how many it wrote: fewer than asked once the sound has ended, and the
        output silences the rest. */
    virtual int render (float* const* channels, int numChannels, int frames) = 0;
};

/** The computer's default audio output, as the window's click preview uses it. The
    real one is DefaultAudioOutput; tests record what would reach the device. Used on
    the message thread. */
class AudioOutput
{
public:
    virtual ~AudioOutput() = default;

    /** Empty when sound can be played; otherwise why not, in words for the user. */
    virtual juce::String unavailableReason() = 0;

    /** Starts pulling from `source` until stop(); false when there is no output. */
    virtual bool start (SoundSource& source) = 0;

    /** Stops pulling; once it returns, the source is no longer used. */
    virtual void stop() = 0;
};
} // namespace Korvane
