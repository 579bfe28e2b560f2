#include "cli/ClickWavFile.h"

#include "clicks/ClickData.h"

namespace Korvane::Cli
{
namespace
{
    void writeHeader (juce::OutputStream& out, juce::uint32 dataBytes)
    {
        const auto rate = (juce::uint32) juce::roundToInt (ClickData::deviceRate); // WAV keeps whole hertz
        constexpr juce::uint16 channels = 1, bitsPerSample = 16, blockAlign = channels * bitsPerSample / 8;

        out.write ("RIFF", 4);
        out.writeInt ((int) (36 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1); // PCM
        out.writeShort ((short) channels);
        out.writeInt ((int) rate);
        out.writeInt ((int) (rate * blockAlign));
        out.writeShort ((short) blockAlign);
        out.writeShort ((short) bitsPerSample);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);
    }
} // namespace

bool writeClickWav (const ClickImage& image, const juce::File& target, juce::String& error)
{
    // The image is already the device's little-endian 16-bit samples, as WAV keeps them.
    juce::MemoryOutputStream wav;
    writeHeader (wav, (juce::uint32) image.size());
    wav.write (image.data(), image.size());

    // One unbuffered write, whose result says whether it all arrived. No flush: JUCE's
    // flush is an fsync, which took longer than the whole conversion, for a file that
    // is made again in a moment if a power cut ever took it.
    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream out (temporary.getFile(), 0);

        if (! out.openedOk() || ! out.write (wav.getData(), wav.getDataSize()))
        {
            const auto reason = out.getStatus().getErrorMessage();
            error = "Could not write " + target.getFullPathName() + ": "
                  + (reason.isNotEmpty() ? reason : juce::String ("the disk took only part of it"));
            return false;
        }
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "Could not write " + target.getFullPathName();
        return false;
    }

    return true;
}
} // namespace Korvane::Cli
