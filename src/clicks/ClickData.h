#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>

namespace Korvane
{
/** The click image the device plays for a user click: 4096 mono samples, 16-bit signed
    little-endian, at the device's playback rate. Prepared from an audio file on the
    message thread; the click jobs read it on the job thread afterwards. */
struct ClickData
{
    static constexpr int sampleCount = 4096;
    static constexpr int byteCount = 2 * sampleCount;
    static constexpr double deviceRate = 31914.89361702;

    ClickData();

    /** Builds the image from the start of an audio file: the first channel only,
        resampled to the device rate, normalised, then faded in (32 samples) and out
        (the last 64). False leaves `error` set and the image all zeros. */
    bool prepareClick (const juce::String& path, bool fadeIn, bool fadeOut, bool normalize, bool resample);

    /** The erased pattern (every byte 0xFF), which the deletion job writes into the slots. */
    void clearClicks();

    bool valid = false;
    std::array<juce::uint8, byteCount> samples {};
    juce::String error;
    juce::AudioFormatManager formats;

private:
    bool fillFromFile (const juce::File& file, bool resample, juce::AudioBuffer<float>& buffer);
    void storeSamples (const juce::AudioBuffer<float>& buffer);
};

/** One float sample as the device's 16-bit value: limited to full scale first (so a
    loud float file cannot wrap), NaN as silence, halves rounded away from zero. */
juce::int16 toDeviceSample (float sample);
} // namespace Korvane
