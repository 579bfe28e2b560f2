#include "clicks/ClickData.h"

#include <cmath>

namespace Korvane
{
namespace
{
    // A header may claim any rate; the resampler's buffers grow with the ratio.
    constexpr double lowestRate = 1.0;
    constexpr double highestRate = 768000.0;
    // JUCE's WAV and AIFF readers read whole frames, at most 5760 bytes of them at a
    // time: a header claiming thousands of channels, or samples of thousands of bits,
    // makes that no frame at all, and reading never ends; one whose frame is less than
    // a byte makes them divide by zero. Real files stay far within these limits.
    constexpr unsigned int mostChannels = 64;
    constexpr unsigned int mostBitsPerSample = 64;
    constexpr juce::int64 fewestBitsPerFrame = 8;
    // JUCE's AIFF reader takes the count of a marker or comment chunk from the header
    // and reads that many entries whether the chunk holds them or not, past the end of
    // the file, making four texts of metadata for each: a 100-byte file claiming 65535
    // markers takes a second and tens of MB. Every entry takes at least 8 bytes.
    constexpr juce::int64 smallestAiffEntry = 8;
    // A WAV cue point takes 24 bytes. JUCE allocates the claimed length of a cue,
    // smpl, inst or bext chunk whole before reading it: a 300-byte file claiming a
    // 1.9 GB smpl chunk costs seconds and gigabytes.
    constexpr juce::int64 wavCuePointSize = 24;
    constexpr int fadeInLength = 32;
    constexpr int fadeOutLength = 64;

    const juce::String unsupportedFormat { "Failed to open the audio file - unsupported format" };

    int chunkId (const char* name)
    {
        return (int) juce::ByteOrder::littleEndianInt (name);
    }

    bool isWavChunkReadWhole (int type)
    {
        for (auto* name : { "cue ", "smpl", "inst", "INST", "bext" })
            if (type == chunkId (name))
                return true;

        return false;
    }

    /** True for an AIFF file with a marker or comment chunk, or a WAV file with a cue
        chunk, that claims more entries than its bytes in the file can hold, or a WAV
        chunk that JUCE reads whole running past the file's end: no real file does, and
        JUCE's readers make metadata for every entry claimed, reading past the end (AIFF),
        or allocate the claimed length (WAV). Chunks are walked as the readers walk them. */
    bool claimsMoreThanItHolds (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return false;

        const auto container = in.readInt();
        const bool aiff = container == chunkId ("FORM");
        const bool wav = container == chunkId ("RIFF") || container == chunkId ("RF64");
        in.readInt(); // the container's length: whatever it says, the file ends where it ends
        const auto form = in.readInt();

        if (! (aiff && (form == chunkId ("AIFF") || form == chunkId ("AIFC"))) && ! (wav && form == chunkId ("WAVE")))
            return false;

        const auto fileSize = in.getTotalLength();

        while (in.getPosition() + 8 <= fileSize)
        {
            const auto type = in.readInt();
            const auto length = (juce::int64) (juce::uint32) (aiff ? in.readIntBigEndian() : in.readInt());
            const auto start = in.getPosition();
            const auto held = juce::jmin (length, fileSize - start);

            if (aiff && (type == chunkId ("MARK") || type == chunkId ("COMT")))
            {
                const auto count = (juce::int64) (juce::uint16) in.readShortBigEndian();

                if (count > 0 && count * smallestAiffEntry > held - 2)
                    return true;
            }
            else if (wav && isWavChunkReadWhole (type))
            {
                if (length > fileSize - start)
                    return true;

                if (type == chunkId ("cue ") && (juce::int64) (juce::uint32) in.readInt() * wavCuePointSize > held - 4)
                    return true;
            }

            const auto next = start + length;
            in.setPosition (next + (next & 1));
        }

        return false;
    }

    void normalise (juce::AudioBuffer<float>& buffer)
    {
        const auto range = buffer.findMinMax (0, 0, buffer.getNumSamples());
        const auto peak = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));

        if (peak > 0.0f)
            buffer.applyGain (1.0f / peak);
    }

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
    if (claimsMoreThanItHolds (file))
    {
        error = unsupportedFormat;
        return false;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || ! (reader->sampleRate >= lowestRate && reader->sampleRate <= highestRate)
        || reader->numChannels > mostChannels || reader->bitsPerSample > mostBitsPerSample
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
        reader->read (&buffer, 0, n, 0, true, false);
        return true;
    }

    // Only what 4096 output samples need is read; past the file's end comes silence.
    const auto ratio = reader->sampleRate / deviceRate;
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
        samples[(size_t) (2 * k)] = (juce::uint8) (value & 0xFF);
        samples[(size_t) (2 * k + 1)] = (juce::uint8) (value >> 8);
    }
}
} // namespace Korvane
