// Feeds arbitrary bytes to the click preparation as an audio file the user picked,
// under each extension the file box offers, and checks the image it leaves.
//
// Input: one byte, then the file's bytes. The byte's low four bits pick the extension
// (modulo 5: .wav .aif .flac .ogg .mp3), its high four bits the four options (fade in,
// fade out, normalise, resample). The extension alone decides which decoder reads the
// file, so one target reaches them all and mutations can carry a header across.
#include "clicks/ClickData.h"

#include "FuzzCheck.h"

#include <unistd.h>

#include <cstdint>

namespace
{
using namespace Korvane;

const char* const extensions[] = { ".wav", ".aif", ".flac", ".ogg", ".mp3" };

/** A folder of this process's own (parallel fuzzing jobs each have one), in memory
    when /dev/shm is there, removed at exit. */
struct InputFolder
{
    InputFolder()
    {
        const juce::File shm ("/dev/shm");
        const auto parent = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
        folder = parent.getChildFile ("korvane-click-fuzz-" + juce::String ((int) getpid()));
        folder.createDirectory();
    }

    ~InputFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

int sampleAt (const ClickData& click, int k)
{
    return (juce::int16) (click.samples[(size_t) (2 * k)] | (click.samples[(size_t) (2 * k + 1)] << 8));
}

void checkImage (const ClickData& click, bool prepared, bool fadeIn, bool fadeOut, bool normalize)
{
    if (! prepared)
    {
        require (! click.valid);
        require (click.error == "Failed to open the audio file - unsupported format"
                 || click.error == "The audio file has no audio channels!");

        for (auto byte : click.samples)
            require (byte == 0);

        return;
    }

    require (click.valid && click.error.isEmpty());
    // The device's sound always ends in silence, and no value is below -full scale.
    require (sampleAt (click, ClickData::sampleCount - 1) == 0);

    for (int k = 0; k < ClickData::sampleCount; ++k)
        require (sampleAt (click, k) >= -32767);

    // After normalising, the fades start at 1/32 and end at 1/64 of full scale at most.
    // (Without it a decoder may hand over values beyond full scale, which are faded
    // first and limited afterwards.)
    require (! normalize || ! fadeIn || std::abs (sampleAt (click, 0)) <= 1024);
    require (! normalize || ! fadeOut || std::abs (sampleAt (click, ClickData::sampleCount - 2)) <= 512);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static InputFolder input;
    static ClickData click; // one, reused, as the tool keeps one

    if (size < 1)
        return 0;

    const auto file = input.folder.getChildFile (juce::String ("input") + extensions[(data[0] & 0x0F) % 5]);
    const bool fadeIn = (data[0] & 0x10) != 0, fadeOut = (data[0] & 0x20) != 0;
    const bool normalize = (data[0] & 0x40) != 0, resample = (data[0] & 0x80) != 0;

    // JUCE writes no file for no bytes; an empty file is still something a user can pick.
    require (size > 1 ? file.replaceWithData (data + 1, size - 1) : file.create().wasOk());
    const auto prepared = click.prepareClick (file.getFullPathName(), fadeIn, fadeOut, normalize, resample);
    file.deleteFile();

    checkImage (click, prepared, fadeIn, fadeOut, normalize);
    return 0;
}
