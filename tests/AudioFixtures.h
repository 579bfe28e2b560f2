#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace Korvane::Test
{
/** Audio files made for a test, in a folder of their own that goes with the object. */
struct AudioFixtures
{
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    AudioFixtures() { folder.createDirectory(); }
    ~AudioFixtures() { folder.deleteRecursively(); }

    /** Writes `frames` frames of `channels` channels; `value (channel, frame)` gives each
        sample. The format comes from the extension (.wav .aif .flac .ogg); bits 32 is float. */
    juce::File write (const juce::String& name, int channels, double rate, int frames,
                      std::function<float (int, int)> value, int bits = 16) const
    {
        auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto* format = formats.findFormatForFileExtension (file.getFileExtension());

        if (format == nullptr)
            return file;

        juce::AudioBuffer<float> buffer (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int f = 0; f < frames; ++f)
                buffer.setSample (c, f, value (c, f));

        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        const auto quality = file.hasFileExtension ("ogg") ? 5 : 0;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, quality));

        if (writer != nullptr)
        {
            stream.release(); // the writer owns it now
            writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        }

        return file;
    }

    /** A file holding exactly `bytes`. */
    juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    /** A 1 kHz sine at half scale, mono. */
    juce::File sine (const juce::String& name, double rate = 44100.0, int frames = 44100, int bits = 16) const
    {
        return write (name, 1, rate, frames, [rate] (int, int f)
                      { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * f / rate); }, bits);
    }
};
} // namespace Korvane::Test
