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
    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (out.openedOk())
        {
            writeHeader (out, (juce::uint32) image.size());
            out.write (image.data(), image.size());
            out.flush();
        }

        if (! out.openedOk() || out.getStatus().failed())
        {
            error = "Could not write " + target.getFullPathName() + ": " + out.getStatus().getErrorMessage();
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
