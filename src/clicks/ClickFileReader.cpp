/*
 * Opens a click source file with the first registered format that claims its extension and yields
 * a reader. WAV and AIFF streams are rebuilt in memory, and the reader gets a MemoryInputStream
 * over the copy. A refused rebuild returns null, so createClickReader goes on to later formats.
 * Every other format, and an Ogg Vorbis stream found inside a WAV file, is handed the file stream
 * directly.
 */
#include "clicks/ClickFileReader.h"

#include "clicks/AiffRebuild.h"
#include "clicks/WavRebuild.h"

namespace Korvane
{
namespace
{
    using Reader = std::unique_ptr<juce::AudioFormatReader>;

    Reader readFrom (juce::AudioFormat& format, juce::InputStream* stream)
    {
        // Ownership of the stream passes to createReaderFor, which deletes it if no reader is
        // made.
        return Reader (format.createReaderFor (stream, true));
    }

    Reader readWav (juce::AudioFormat& wav, std::unique_ptr<juce::FileInputStream> file)
    {
        juce::MemoryBlock rebuilt;
        const auto result = rebuildWav (*file, rebuilt);

        // The file stream is dropped on return; the reader reads only the rebuilt copy.
        if (result == WavRebuild::rebuilt)
            return readFrom (wav, new juce::MemoryInputStream (std::move (rebuilt)));

       #if JUCE_USE_OGGVORBIS
        // As JUCE's WAV reader does: the whole file goes to the Ogg Vorbis reader, which
        // looks for its own pages in it and parses no WAV chunk.
        if (result == WavRebuild::oggVorbis && file->setPosition (0))
        {
            juce::OggVorbisAudioFormat ogg;
            return readFrom (ogg, file.release());
        }
       #endif

        return {};
    }

    Reader readAiff (juce::AudioFormat& aiff, std::unique_ptr<juce::FileInputStream> file)
    {
        juce::MemoryBlock rebuilt;

        if (! rebuildAiff (*file, rebuilt))
            return {};

        return readFrom (aiff, new juce::MemoryInputStream (std::move (rebuilt)));
    }

    Reader createReader (juce::AudioFormat& format, const juce::File& file)
    {
        auto stream = file.createInputStream();

        if (stream == nullptr)
            return {};

        if (dynamic_cast<juce::WavAudioFormat*> (&format) != nullptr)
            return readWav (format, std::move (stream));

        if (dynamic_cast<juce::AiffAudioFormat*> (&format) != nullptr)
            return readAiff (format, std::move (stream));

        return readFrom (format, stream.release());
    }
} // namespace

std::unique_ptr<juce::AudioFormatReader> createClickReader (const juce::File& file, juce::AudioFormatManager& formats)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        // A format whose reader fails does not stop the loop.
        if (format->canHandleFile (file))
            if (auto reader = createReader (*format, file))
                return reader;
    }

    return {};
}
} // namespace Korvane
