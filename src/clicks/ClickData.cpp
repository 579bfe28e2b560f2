/*
 * Turns the start of an audio file into the device's click image. prepareClick resolves the path,
 * and fillFromFile opens a checked reader and fills a one-channel float buffer. Optional
 * normalising, the fades and storeSamples then turn that buffer into 16-bit little-endian bytes in
 * samples. valid stays false while this runs and after any failure, so the upload job never sends
 * a partial image. clearClicks instead loads the erased pattern and marks it valid.
 */
#include "clicks/ClickData.h"

#include "clicks/ClickFileReader.h"
#include "clicks/ClickLimits.h"

#include <cmath>

namespace Korvane
{
namespace
{
    constexpr int fadeInLength = 32;
    constexpr int fadeOutLength = 64;

    const juce::String unsupportedFormat { "Failed to open the audio file - unsupported format" };

    // Only the first channel becomes the click. Its peak leaves out NaN samples (they
    // become silence), and the division is in double: for a peak below about 3e-39 (a
    // denormal) the gain 1 / peak overflows a float.
    void normalise (juce::AudioBuffer<float>& buffer)
    {
        auto* s = buffer.getWritePointer (0);
        const auto n = buffer.getNumSamples();
        double peak = 0.0;

        for (int k = 0; k < n; ++k)
        {
            const auto magnitude = std::abs ((double) s[k]);

            if (magnitude > peak) // false for NaN
                peak = magnitude;
        }

        if (peak > 0.0)
            for (int k = 0; k < n; ++k)
                s[k] = (float) ((double) s[k] / peak);
    }

    // Fade in scales samples 0..30 by 1/32 up to 31/32, leaving sample 31 at full level; fade out
    // scales the last 64 samples by 63/64 down to 0, so with n = 4096, sample 4095 becomes exactly
    // 0.
    void applyFades (juce::AudioBuffer<float>& buffer, bool fadeIn, bool fadeOut)
    {
        auto* s = buffer.getWritePointer (0);
        const auto n = buffer.getNumSamples();

        if (fadeIn)
            for (int k = 0; k < fadeInLength - 1; ++k)
                s[k] *= (float) (k + 1) / (float) fadeInLength;

        if (fadeOut)
            for (int k = n - fadeOutLength; k < n; ++k)
                s[k] *= (float) (n - 1 - k) / (float) fadeOutLength;
    }
} // namespace

juce::int16 toDeviceSample (float sample)
{
    if (std::isnan (sample))
        return 0;

    // Clamped before rounding so the result stays within -32767..32767: 1.5 gives 32767, and 0.5
    // gives 16383.5, which std::round takes to 16384.
    const auto scaled = juce::jlimit (-32767.0, 32767.0, (double) sample * 32767.0);
    return (juce::int16) std::round (scaled);
}

ClickData::ClickData()
{
    formats.registerBasicFormats();
}

void ClickData::clearClicks()
{
    valid = false;
    error.clear();
    samples.fill (0xFF);
    valid = true;
}

bool ClickData::prepareClick (const juce::String& path, bool fadeIn, bool fadeOut, bool normalize, bool resample)
{
    valid = false;
    error.clear();
    samples.fill (0);

    const auto file = path.isEmpty() ? juce::File()
                                     : juce::File::getCurrentWorkingDirectory().getChildFile (path);

    if (path.isEmpty() || ! file.existsAsFile())
    {
        error = "File '" + path + "' does not exist";
        return false;
    }

    juce::AudioBuffer<float> buffer (1, sampleCount);
    // Cleared so that any samples a short file does not reach stay silent.
    buffer.clear();

    if (! fillFromFile (file, resample, buffer))
        return false;

    if (normalize)
        normalise (buffer);

    applyFades (buffer, fadeIn, fadeOut);
    storeSamples (buffer);
    valid = true;
    return true;
}

bool ClickData::fillFromFile (const juce::File& file, bool resample, juce::AudioBuffer<float>& buffer)
{
    using namespace ClickLimits;
    auto reader = createClickReader (file, formats);

    if (reader == nullptr || ! isUsableRate (reader->sampleRate) || reader->numChannels > mostChannels
        || reader->bitsPerSample > mostBitsPerSample
        || (reader->numChannels > 0 && (juce::int64) reader->numChannels * reader->bitsPerSample < fewestBitsPerFrame))
    {
        error = unsupportedFormat;
        return false;
    }

    if (reader->numChannels < 1)
    {
        error = "The audio file has no audio channels!";
        return false;
    }

    if (! resample)
    {
        const auto n = (int) juce::jlimit ((juce::int64) 0, (juce::int64) sampleCount, reader->lengthInSamples);
        // Reads at most 4096 frames, and only the file's first channel, into channel 0.
        reader->read (&buffer, 0, n, 0, true, false);
        return true;
    }

    // Only what 4096 output samples need is read; past the file's end comes silence.
    const auto ratio = reader->sampleRate / deviceRate;
    // The source takes ownership of the reader; the resampler does not own the source, and a
    // single block of sampleCount fills the whole buffer.
    juce::AudioFormatReaderSource source (reader.release(), true);
    juce::ResamplingAudioSource resampler (&source, false, 1);
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (sampleCount, deviceRate);
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, sampleCount));
    resampler.releaseResources();
    return true;
}

// Samples 0..4094; sample 4095 stays 0, so the device's sound always ends in silence.
void ClickData::storeSamples (const juce::AudioBuffer<float>& buffer)
{
    const auto* s = buffer.getReadPointer (0);

    for (int k = 0; k < sampleCount - 1; ++k)
    {
        const auto value = (juce::uint16) toDeviceSample (s[k]);
        // Low byte first: -1 becomes 0xFFFF, stored as FF FF; 16384 becomes 0x4000, stored as 00
        // 40.
        samples[(size_t) (2 * k)] = (juce::uint8) (value & 0xFF);
        samples[(size_t) (2 * k + 1)] = (juce::uint8) (value >> 8);
    }
}
} // namespace Korvane
