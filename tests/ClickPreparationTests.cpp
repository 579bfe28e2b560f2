// Turning an audio file into the device's click image, against files made here.
#include "AudioFixtures.h"

#include "clicks/ClickData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
int sampleAt (const ClickData& click, int k)
{
    return (juce::int16) (click.samples[(size_t) (2 * k)] | (click.samples[(size_t) (2 * k + 1)] << 8));
}

/** Sign changes of the prepared image from sample `from` to the fade-out: twice the
    periods of a tone. */
int crossings (const ClickData& click, int from = 1)
{
    int count = 0;
    for (int k = from; k < ClickData::sampleCount - 64; ++k)
        count += (sampleAt (click, k - 1) < 0) != (sampleAt (click, k) < 0) ? 1 : 0;
    return count;
}

/** A copy of `source` named `name` with one more chunk at its end, claiming `claimed`
    bytes and holding `body`, and its container's length mended to the file's. */
juce::File withChunk (const juce::File& source, const juce::String& name, const char* type, juce::uint32 claimed,
                      const std::vector<juce::uint8>& body)
{
    juce::MemoryBlock bytes;
    source.loadFileAsData (bytes);
    const bool bigEndian = source.hasFileExtension ("aif");
    const auto put = [&] (size_t at, juce::uint32 value)
    {
        for (int k = 0; k < 4; ++k)
            bytes[at + (size_t) k] = (char) (value >> (bigEndian ? 24 - 8 * k : 8 * k));
    };

    bytes.append (type, 4);
    bytes.append ("\0\0\0\0", 4);
    put (bytes.getSize() - 4, claimed);
    bytes.append (body.data(), body.size());
    put (4, (juce::uint32) bytes.getSize() - 8);

    const auto file = source.getSiblingFile (name);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

struct Flags
{
    bool fadeIn = false, fadeOut = false, normalize = false, resample = false;
};
} // namespace

TEST (ClickPreparation, FirstChannelNormalisedThenFadedAndConverted)
{
    AudioFixtures files;
    // Left a quarter of full scale, right loud: only the left counts, even for the peak.
    const auto stereo = files.write ("stereo.wav", 2, 31915.0, 5000, [] (int c, int) { return c == 0 ? 0.25f : 1.0f; }, 32);

    struct Case
    {
        Flags flags;
        std::vector<std::pair<int, int>> expected; // sample index, value
    };

    const Case cases[] = {
        { {}, { { 0, 8192 }, { 31, 8192 }, { 4094, 8192 }, { 4095, 0 } } },
        { { false, false, true, false }, { { 0, 32767 }, { 4094, 32767 }, { 4095, 0 } } },
        { { true, true, true, false },
          { { 0, 1024 }, { 30, 31743 }, { 31, 32767 }, { 4031, 32767 }, { 4032, 32255 }, { 4094, 512 }, { 4095, 0 } } },
        { { true, false, false, false }, { { 0, 256 }, { 31, 8192 } } },
    };

    for (const auto& c : cases)
    {
        ClickData click;
        ASSERT_TRUE (click.prepareClick (stereo.getFullPathName(), c.flags.fadeIn, c.flags.fadeOut, c.flags.normalize,
                                         c.flags.resample)) << click.error;
        EXPECT_TRUE (click.valid);
        EXPECT_EQ (click.error, "");
        for (auto [index, value] : c.expected)
            EXPECT_EQ (sampleAt (click, index), value) << "sample " << index;
    }
}

TEST (ClickPreparation, NormalisingFindsTheTruePeakOfOddFloatFiles)
{
    AudioFixtures files;
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* name;
        std::function<float (int, int)> value;
        std::vector<std::pair<int, int>> expected; // sample index, value (fade-in on)
    };

    // Both found by fuzzing: a peak of 1e-40 (a denormal), whose gain overflows a float,
    // and NaN samples, which hid the peak from the search for it.
    const Case cases[] = {
        { "quiet.wav", [] (int, int f) { return f % 2 == 0 ? 1e-40f : -0.5e-40f; },
          { { 0, 1024 }, { 31, -16384 }, { 32, 32767 }, { 4093, -16384 } } },
        { "nan.wav", [nan] (int, int f) { return f % 3 == 0 ? nan : (f % 3 == 1 ? 0.25f : -0.125f); },
          { { 0, 0 }, { 1, 2048 }, { 33, 0 }, { 34, 32767 }, { 35, -16384 } } },
    };

    for (const auto& c : cases)
    {
        ClickData click;
        const auto file = files.write (c.name, 1, 31915.0, 5000, c.value, 32);
        ASSERT_TRUE (click.prepareClick (file.getFullPathName(), true, false, true, false)) << click.error;
        for (auto [index, value] : c.expected)
            EXPECT_EQ (sampleAt (click, index), value) << c.name << " sample " << index;
    }
}

TEST (ClickPreparation, ShortFilesArePaddedAndSilenceStaysSilent)
{
    AudioFixtures files;
    const auto shortFile = files.write ("short.wav", 1, 31915.0, 100, [] (int, int) { return 0.5f; }, 32);
    const auto silence = files.write ("silence.wav", 1, 31915.0, 8000, [] (int, int) { return 0.0f; });

    ClickData click;
    ASSERT_TRUE (click.prepareClick (shortFile.getFullPathName(), false, true, false, false));
    EXPECT_EQ (sampleAt (click, 99), 16384); // halves round away from zero
    EXPECT_EQ (sampleAt (click, 100), 0);
    EXPECT_EQ (sampleAt (click, 4032), 0) << "the fade acts on the padding";

    ASSERT_TRUE (click.prepareClick (silence.getFullPathName(), true, true, true, true));
    EXPECT_TRUE (std::all_of (click.samples.begin(), click.samples.end(), [] (juce::uint8 b) { return b == 0; }));
}

TEST (ClickPreparation, ValuesBeyondFullScaleAreLimitedNotWrapped)
{
    const std::pair<float, int> values[] = {
        { 1.0f, 32767 }, { -1.0f, -32767 }, { 3.0f, 32767 }, { -70000.0f, -32767 }, { 70000.0f, 32767 },
        { std::numeric_limits<float>::quiet_NaN(), 0 }, { std::numeric_limits<float>::infinity(), 32767 },
        { 0.75f / 32767.0f, 1 }, { -0.75f / 32767.0f, -1 },
    };

    for (auto [in, out] : values)
        EXPECT_EQ (toDeviceSample (in), out) << in;
}

TEST (ClickPreparation, ResamplingPlaysTheFilesFirst128MsAtTheDeviceRate)
{
    AudioFixtures files;
    const auto tone = files.sine ("tone.wav");

    ClickData click;
    ASSERT_TRUE (click.prepareClick (tone.getFullPathName(), false, false, true, true));
    // 1 kHz over 4032 samples at 31914.9 Hz: 126.3 periods.
    EXPECT_NEAR (crossings (click), 253, 2);

    ASSERT_TRUE (click.prepareClick (tone.getFullPathName(), false, false, true, false));
    // The file's own first 4032 samples at 44.1 kHz: 91.4 periods.
    EXPECT_NEAR (crossings (click), 183, 2);
}

TEST (ClickPreparation, EveryFormatTheFileBoxOffersIsRead)
{
    AudioFixtures files;
    std::vector<juce::File> made { files.sine ("pcm16.wav"), files.sine ("pcm24.wav", 44100.0, 44100, 24),
                                   files.sine ("float.wav", 44100.0, 44100, 32), files.sine ("tone.aif"),
                                   files.sine ("tone.flac"), files.sine ("tone.ogg") };

    // JUCE reads MP3 but does not write it; Debian's encoder makes one when it is there.
    const auto mp3 = files.folder.getChildFile ("tone.mp3");
    if (juce::File ("/usr/bin/lame").existsAsFile())
    {
        juce::ChildProcess lame;
        ASSERT_TRUE (lame.start (juce::StringArray { "lame", "--quiet", made[0].getFullPathName(), mp3.getFullPathName() }));
        lame.waitForProcessToFinish (20000);
        made.push_back (mp3);
    }

    for (const auto& file : made)
    {
        ClickData click;
        ASSERT_TRUE (click.prepareClick (file.getFullPathName(), true, true, true, true)) << file.getFileName() << ": " << click.error;
        // The second half only: an MP3 starts with its encoder's delay.
        EXPECT_NEAR (crossings (click, 2048), 124, 3) << file.getFileName();
    }
}

TEST (ClickPreparation, UnusableInputsSayWhyAndLeaveNoImage)
{
    AudioFixtures files;
    const auto tone = files.sine ("tone.wav");
    const auto m4a = files.folder.getChildFile ("tone.m4a");
    tone.copyFileTo (m4a);

    // A header claiming an absurd rate: the resampler must never see it.
    juce::MemoryBlock bytes;
    tone.loadFileAsData (bytes);
    auto* data = static_cast<char*> (bytes.getData());
    const auto fmt = std::search (data, data + bytes.getSize(), "fmt ", "fmt " + 4) - data;
    ASSERT_LT ((size_t) fmt + 16, bytes.getSize());
    data[fmt + 15] = 0x7F; // the sample rate's top byte: over 2 GHz
    auto hugeRate = files.folder.getChildFile ("huge-rate.wav");
    hugeRate.replaceWithData (bytes.getData(), bytes.getSize());
    data[fmt + 15] = 0;
    data[fmt + 10] = (char) 0xD0; // 2000 channels: frames larger than the reader's buffer
    data[fmt + 11] = 0x07;
    auto manyChannels = files.folder.getChildFile ("many-channels.wav");
    manyChannels.replaceWithData (bytes.getData(), bytes.getSize());

    // Metadata chunks that claim more than they hold, at the end of real files.
    const auto aiffTone = files.write ("tone.aif", 1, 31915.0, 100, [] (int, int) { return 0.5f; });
    const auto manyMarkers = withChunk (aiffTone, "many-markers.aif", "MARK", 2, { 0xFF, 0xFF });
    const auto manyCues = withChunk (tone, "many-cues.wav", "cue ", 0x40000000, { 0x40, 0x42, 0x0F, 0 }); // 1,000,000
    const auto hugeSampler = withChunk (tone, "huge-sampler.wav", "smpl", 0x74636166, { 0, 0, 0, 0 }); // 1.9 GB
    const auto hugeInstrument = withChunk (aiffTone, "huge-instrument.aif", "INST", 0x40000000, { 60, 0 });

    // Apple Loops tags in 50-byte fields: one ending mid-tag, where JUCE reads past its
    // copy of the chunk (found by fuzzing), and a whole one, which is welcome.
    std::vector<juce::uint8> tags (4 + 50);
    std::copy_n ("Rhythm", 6, tags.begin() + 4);
    const auto wholeTags = withChunk (aiffTone, "tagged.aif", "cate", (juce::uint32) tags.size(), tags);
    tags.push_back ('D');
    tags.push_back ('r');
    const auto cutTags = withChunk (aiffTone, "cut-tags.aif", "cate", (juce::uint32) tags.size(), tags);

    // A sampler's loop chunk that fits is welcome too.
    const auto sampler = withChunk (tone, "sampler.wav", "smpl", 36, std::vector<juce::uint8> (36));

    // XML metadata: UTF-8 is welcome; a lone continuation byte (found by fuzzing) makes
    // JUCE's XML parser step past the text's end.
    const auto xmlChunk = [&] (const char* name, const std::string& text)
    {
        return withChunk (tone, name, "iXML", (juce::uint32) text.size(), { text.begin(), text.end() });
    };
    const auto goodXml = xmlChunk ("good-xml.wav", "<BWFXML><NOTE>Klick \xc3\xbc</NOTE></BWFXML>");
    const auto badXml = xmlChunk ("bad-xml.wav", "<BWFXML><NOTE>Klick \xb3</NOTE></BWFXML>");

    for (const auto& welcome : { wholeTags, sampler, goodXml })
    {
        ClickData click;
        EXPECT_TRUE (click.prepareClick (welcome.getFullPathName(), true, true, true, true)) << click.error;
    }

    // An AIFF file claiming samples of 15888 bits (found by fuzzing): frames of 5958 bytes.
    juce::MemoryBlock wideSamples;
    wideSamples.loadFromHexString ("464f524d000000ee414946434656455200000004a2805140434f4d4d000000260003080000503e1040"
                                   "0b00570000000000004e4f4e450e6e6f7420636f6d708051a5ebc00f004ec1b8c364493fc3c173");
    auto wideFrames = files.folder.getChildFile ("wide-samples.aif");
    wideFrames.replaceWithData (wideSamples.getData(), wideSamples.getSize());

    // An AIFF file claiming samples of 0 bits (found by fuzzing): frames of no byte.
    juce::MemoryBlock noBits;
    noBits.loadFromHexString ("464f524d000000ee414946434656455200000004a2805140434f4d4d00000026000100"
                              "00002e0000400bfa004400000000004e4f4e450e6e6f7420636f6d7072697373950032c003a5ebc00f00");
    auto emptyFrames = files.folder.getChildFile ("zero-bit-samples.aif");
    emptyFrames.replaceWithData (noBits.getData(), noBits.getSize());

    const auto missing = files.folder.getChildFile ("missing.wav").getFullPathName();
    const std::pair<juce::String, juce::String> cases[] = {
        { "", "File '' does not exist" },
        { files.folder.getFullPathName(), "File '" + files.folder.getFullPathName() + "' does not exist" },
        { missing, "File '" + missing + "' does not exist" },
        { m4a.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { hugeRate.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { manyChannels.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { manyMarkers.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { wideFrames.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { manyCues.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { hugeSampler.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { hugeInstrument.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { cutTags.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { badXml.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { emptyFrames.getFullPathName(), "Failed to open the audio file - unsupported format" },
    };

    for (const auto& [path, message] : cases)
    {
        ClickData click;
        ASSERT_TRUE (click.prepareClick (tone.getFullPathName(), true, true, true, true));
        EXPECT_FALSE (click.prepareClick (path, true, true, true, true)) << path;
        EXPECT_EQ (click.error, message);
        EXPECT_FALSE (click.valid);
        EXPECT_TRUE (std::all_of (click.samples.begin(), click.samples.end(), [] (juce::uint8 b) { return b == 0; }));
    }
}
