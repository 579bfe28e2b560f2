// Turning an audio file into the device's click image, against files made here.
#include "AudioFixtures.h"
#include "FuzzedClickFiles.h"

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

/** Integers of the given sizes in bytes, in a file's byte order. */
juce::MemoryBlock fields (std::initializer_list<std::pair<juce::uint32, int>> values, bool bigEndian = false)
{
    juce::MemoryBlock bytes;
    for (auto [value, size] : values)
        for (int k = 0; k < size; ++k)
        {
            const auto byte = (char) (value >> (8 * (bigEndian ? size - 1 - k : k)));
            bytes.append (&byte, 1);
        }
    return bytes;
}

/** A chunk holding `body` (and a pad byte when odd), claiming `claimed` bytes or its own. */
juce::MemoryBlock chunk (const char* type, const juce::MemoryBlock& body, bool bigEndian = false,
                         juce::int64 claimed = -1)
{
    juce::MemoryBlock bytes (type, 4);
    const auto length = fields ({ { (juce::uint32) (claimed < 0 ? (juce::int64) body.getSize() : claimed), 4 } }, bigEndian);
    bytes.append (length.getData(), length.getSize());
    bytes.append (body.getData(), body.getSize());
    if (body.getSize() % 2 != 0)
        bytes.append ("", 1);
    return bytes;
}

/** A RIFF or FORM container of type `form` holding `chunks`. */
juce::MemoryBlock container (const char* kind, const char* form, std::initializer_list<juce::MemoryBlock> chunks)
{
    const bool bigEndian = juce::String (kind) == "FORM";
    juce::MemoryBlock body (form, 4);
    for (const auto& c : chunks)
        body.append (c.getData(), c.getSize());
    return chunk (kind, body, bigEndian);
}

juce::MemoryBlock withLength (juce::MemoryBlock bytes, size_t at, juce::uint32 length)
{
    bytes.copyFrom (fields ({ { length, 4 } }).getData(), (int) at, 4);
    return bytes;
}

/** The body of a WAV file's first chunk of `type`, and where it starts. */
std::pair<juce::MemoryBlock, size_t> wavChunk (const juce::MemoryBlock& wav, const char* type)
{
    for (size_t at = 12; at + 8 <= wav.getSize();)
    {
        const auto* p = static_cast<const char*> (wav.getData()) + at;
        const auto length = juce::ByteOrder::littleEndianInt (p + 4);
        if (std::equal (type, type + 4, p))
            return { juce::MemoryBlock (p + 8, length), at + 8 };
        at += 8 + length + (length & 1);
    }
    return {};
}

/** The first sample at which `click` differs from `reference` up to `audible`, and
    from silence after it; -1 when there is none. */
int firstDifference (const ClickData& click, const ClickData& reference, int audible)
{
    for (int k = 0; k < ClickData::sampleCount; ++k)
        if (sampleAt (click, k) != (k < audible ? sampleAt (reference, k) : 0))
            return k;
    return -1;
}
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
    // Under Wine, scripts/test-windows.sh makes the same tone with it on the Linux side.
   #if JUCE_WINDOWS
    if (const auto mp3 = juce::SystemStats::getEnvironmentVariable ("KORVANE_TEST_MP3", {}); mp3.isNotEmpty())
        made.push_back (juce::File (mp3));
   #else
    const auto mp3 = files.folder.getChildFile ("tone.mp3");
    if (juce::File ("/usr/bin/lame").existsAsFile())
    {
        juce::ChildProcess lame;
        ASSERT_TRUE (lame.start (juce::StringArray { "lame", "--quiet", made[0].getFullPathName(), mp3.getFullPathName() }));
        lame.waitForProcessToFinish (20000);
        made.push_back (mp3);
    }
   #endif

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

    // Headers JUCE's WAV reader takes samples of over 64 bits from: a frame of bytes
    // per second over the rate, here 512 MB, which its read buffer never holds (reading
    // looped forever), and a rate of -1 with -2^31 bytes per second, which overflows its
    // division (the tool crashed).
    const auto hugeFrame = files.writeBytes ("huge-frame.wav", container ("RIFF", "WAVE", {
        chunk ("fmt ", fields ({ { 1, 2 }, { 1, 2 }, { 1, 4 }, { 0x20000001, 4 }, { 2, 2 }, { 65, 2 } })),
        chunk ("data", fields ({ { 0, 4 } }), false, 0xFFFFFFFF) }));
    const auto rateMinusOne = files.writeBytes ("rate-minus-one.wav", container ("RIFF", "WAVE", {
        chunk ("fmt ", fields ({ { 1, 2 }, { 1, 2 }, { 0xFFFFFFFF, 4 }, { 0x80000000, 4 }, { 2, 2 }, { 65, 2 } })),
        chunk ("data", fields ({ { 0, 4 } })) }));

    // A file describes its samples once: two different formats, or one the file ends
    // in, or samples said to start before the file.
    const auto pcm16 = chunk ("fmt ", fields ({ { 1, 2 }, { 1, 2 }, { 8000, 4 }, { 16000, 4 }, { 2, 2 }, { 16, 2 } }));
    const auto float32 = chunk ("fmt ", fields ({ { 3, 2 }, { 1, 2 }, { 8000, 4 }, { 32000, 4 }, { 4, 2 }, { 32, 2 } }));
    const auto twoFormats = files.writeBytes ("two-formats.wav", container ("RIFF", "WAVE", {
        pcm16, float32, chunk ("data", fields ({ { 0x40004000, 4 } })) }));
    juce::MemoryBlock cutFormat = container ("RIFF", "WAVE", { chunk ("data", fields ({ { 0x40004000, 4 } })), pcm16 });
    cutFormat.setSize (cutFormat.getSize() - 6);
    const auto formatCut = files.writeBytes ("format-cut.wav", cutFormat);
    const auto beforeStart = files.writeBytes ("before-start.aif", container ("FORM", "AIFF", {
        chunk ("COMM", fields ({ { 1, 2 }, { 2, 4 }, { 16, 2 }, { 0x400EAC44, 4 }, { 0, 4 }, { 0, 2 } }, true), true),
        chunk ("SSND", fields ({ { 0xFFFFFF00, 4 }, { 0, 4 }, { 0x40004000, 4 } }, true), true) }));

    // Found by fuzzing: an iXML chunk that sent JUCE's XML parser into a loop without
    // end. The files have no format chunk.
    const auto fuzzed = [&] (const char* name, const char* hex)
    {
        juce::MemoryBlock found;
        found.loadFromHexString (hex);
        return files.writeBytes (name, found);
    };
    const auto ixmlLoop = fuzzed ("ixml-loop.wav", ixmlLoopWav);
    const auto ixmlLoop2 = fuzzed ("ixml-loop-2.wav", ixmlLoopWav2);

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
        { wideFrames.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { emptyFrames.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { hugeFrame.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { rateMinusOne.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { twoFormats.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { formatCut.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { beforeStart.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { ixmlLoop.getFullPathName(), "Failed to open the audio file - unsupported format" },
        { ixmlLoop2.getFullPathName(), "Failed to open the audio file - unsupported format" },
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

TEST (ClickPreparation, MetadataChunksAreNeverRead)
{
    AudioFixtures files;
    const auto tone = files.sine ("tone.wav");
    const auto aiffTone = files.write ("tone.aif", 1, 31915.0, 100, [] (int, int) { return 0.5f; });

    // Chunks JUCE's readers misread when they parse them: counts of markers, cue points
    // or bytes beyond what the chunk holds, Apple Loops tags ending mid-tag, XML that is
    // not UTF-8 (all found by fuzzing), and whole ones.
    std::vector<juce::uint8> tags (4 + 50);
    std::copy_n ("Rhythm", 6, tags.begin() + 4);
    std::vector<juce::uint8> cutTags (tags);
    cutTags.push_back ('D');
    cutTags.push_back ('r');
    const auto xml = [] (const std::string& text) { return std::vector<juce::uint8> (text.begin(), text.end()); };
    const auto goodXml = xml ("<BWFXML><NOTE>Klick \xc3\xbc</NOTE></BWFXML>");
    const auto badXml = xml ("<BWFXML><NOTE>Klick \xb3</NOTE></BWFXML>");

    // The text of the iXML chunk that sent JUCE's XML parser into a loop without end,
    // after a tone's samples and before its format.
    juce::MemoryBlock fuzzed;
    fuzzed.loadFromHexString (ixmlLoopWav);
    const juce::MemoryBlock loopingXml (static_cast<const char*> (fuzzed.getData()) + ixmlLoopTextStart,
                                        fuzzed.getSize() - (size_t) ixmlLoopTextStart);
    juce::MemoryBlock toneBytes;
    tone.loadFileAsData (toneBytes);
    const auto loopFirst = files.writeBytes ("looping-xml-first.wav", container ("RIFF", "WAVE", {
        chunk ("iXML", loopingXml), chunk ("fmt ", wavChunk (toneBytes, "fmt ").first),
        chunk ("data", wavChunk (toneBytes, "data").first) }));

    const std::pair<juce::File, juce::File> cases[] = {
        { aiffTone, withChunk (aiffTone, "many-markers.aif", "MARK", 2, { 0xFF, 0xFF }) },
        { aiffTone, withChunk (aiffTone, "huge-instrument.aif", "INST", 0x40000000, { 60, 0 }) },
        { aiffTone, withChunk (aiffTone, "tagged.aif", "cate", (juce::uint32) tags.size(), tags) },
        { aiffTone, withChunk (aiffTone, "cut-tags.aif", "cate", (juce::uint32) cutTags.size(), cutTags) },
        { tone, withChunk (tone, "many-cues.wav", "cue ", 0x40000000, { 0x40, 0x42, 0x0F, 0 }) },
        { tone, withChunk (tone, "huge-sampler.wav", "smpl", 0x74636166, { 0, 0, 0, 0 }) },
        { tone, withChunk (tone, "sampler.wav", "smpl", 36, std::vector<juce::uint8> (36)) },
        { tone, withChunk (tone, "good-xml.wav", "iXML", (juce::uint32) goodXml.size(), goodXml) },
        { tone, withChunk (tone, "bad-xml.wav", "iXML", (juce::uint32) badXml.size(), badXml) },
        { tone, withChunk (tone, "looping-xml.wav", "iXML", (juce::uint32) loopingXml.getSize(),
                           { fuzzed.begin() + ixmlLoopTextStart, fuzzed.end() }) },
        { tone, loopFirst },
    };

    for (const auto& [plain, withMetadata] : cases)
    {
        ClickData expected, click;
        ASSERT_TRUE (expected.prepareClick (plain.getFullPathName(), true, true, true, true)) << expected.error;
        ASSERT_TRUE (click.prepareClick (withMetadata.getFullPathName(), true, true, true, true))
            << withMetadata.getFileName() << ": " << click.error;
        EXPECT_EQ (firstDifference (click, expected, ClickData::sampleCount), -1) << withMetadata.getFileName();
    }
}

TEST (ClickPreparation, FilesReadAsJuceReadsThemWhateverTheirLayout)
{
    AudioFixtures files;
    const auto tone = files.sine ("tone.wav");
    juce::MemoryBlock wav;
    tone.loadFileAsData (wav);
    const auto [format, formatAt] = wavChunk (wav, "fmt ");
    const auto [samples, dataAt] = wavChunk (wav, "data");
    ASSERT_EQ (samples.getSize(), 88200u);

    // RF64 keeps the sizes in its ds64 chunk (here 1000 samples of the data chunk's
    // 44100); the data chunk's own length is -1.
    const auto rf64 = withLength (container ("RIFF", "WAVE", {
        chunk ("ds64", fields ({ { 4 + 36 + 24 + 8 + 88200, 4 }, { 0, 4 }, { 2000, 4 }, { 0, 4 }, { 1000, 4 }, { 0, 4 }, { 0, 4 } })),
        chunk ("fmt ", format), chunk ("data", samples, false, 0xFFFFFFFF) }), 4, 0xFFFFFFFF);
    juce::MemoryBlock rf64Bytes ("RF64", 4);
    rf64Bytes.append (static_cast<const char*> (rf64.getData()) + 4, rf64.getSize() - 4);

    // The same samples as AIFC, little-endian ('sowt'), 6 bytes into the sound data chunk.
    juce::MemoryBlock offsetSamples (6, true);
    offsetSamples.append (samples.getData(), samples.getSize());
    auto common = fields ({ { 1, 2 }, { 44100, 4 }, { 16, 2 }, { 0x400EAC44, 4 }, { 0, 4 }, { 0, 2 } }, true);
    common.append ("sowt", 4);
    juce::MemoryBlock sound = fields ({ { 6, 4 }, { 0, 4 } }, true);
    sound.append (offsetSamples.getData(), offsetSamples.getSize());
    const auto aifc = container ("FORM", "AIFC", { chunk ("FVER", fields ({ { 0xA2805140, 4 } }, true), true),
                                                   chunk ("COMM", common, true), chunk ("SSND", sound, true) });

    juce::MemoryBlock cut (wav.getData(), dataAt + 2000); // 1000 of the 44100 samples it claims

    // WAVE_FORMAT_EXTENSIBLE with PCM samples, for the speaker of bit 31 (a mask JUCE's
    // reader would negate as an int, which is undefined).
    auto extensible = fields ({ { 0xFFFE, 2 } });
    extensible.append (static_cast<const char*> (format.getData()) + 2, 14);
    const auto extension = fields ({ { 22, 2 }, { 16, 2 }, { 0x80000000, 4 }, { 1, 4 }, { 0x00100000, 4 },
                                     { 0xAA000080, 4 }, { 0x719B3800, 4 } });
    extensible.append (extension.getData(), extension.getSize());

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        int audible; // samples the same as the plain file's; silence after
    };

    const Case cases[] = {
        { "tone.rf64.wav", rf64Bytes, 1000 },
        { "tone.aif", aifc, ClickData::sampleCount },
        { "claims-4gb.wav", withLength (wav, dataAt - 4, 0xFFFFFFFF), ClickData::sampleCount },
        { "extensible.wav", container ("RIFF", "WAVE", { chunk ("fmt ", extensible), chunk ("data", samples) }),
          ClickData::sampleCount },
        { "cut.wav", cut, 1000 },
        // JUCE counts the frames of a data chunk in the format read before it (none),
        // walks no chunk past the RIFF length nor past an empty chunk of a type it does
        // not know, and has no position for samples without a sound data chunk.
        { "data-first.wav", container ("RIFF", "WAVE", { chunk ("data", samples), chunk ("fmt ", format) }), 0 },
        { "empty-chunk.wav", container ("RIFF", "WAVE", { chunk ("fmt ", format), chunk ("none", {}), chunk ("data", samples) }), 0 },
        { "riff-ends-early.wav", withLength (wav, 4, (juce::uint32) (formatAt + format.getSize() - 8)), 0 },
        { "no-sound-data.aif", container ("FORM", "AIFC", { chunk ("COMM", common, true) }), 0 },
    };

    ClickData plain;
    ASSERT_TRUE (plain.prepareClick (tone.getFullPathName(), false, false, false, false));
    EXPECT_NEAR (crossings (plain), 183, 2);

    for (const auto& c : cases)
    {
        ClickData click;
        ASSERT_TRUE (click.prepareClick (files.writeBytes (c.name, c.bytes).getFullPathName(), false, false, false, false))
            << c.name << ": " << click.error;
        EXPECT_EQ (firstDifference (click, plain, c.audible), -1) << c.name;
    }
}

TEST (ClickPreparation, HighRateFilesAreReadAsFarAsTheClickReaches)
{
    AudioFixtures files;

    // 128 ms at 192 kHz are 24,642 frames, six times the click's 4096 samples.
    for (const auto* name : { "tone.wav", "tone.aif" })
    {
        ClickData click;
        const auto file = files.sine (name, 192000.0, 48000);
        ASSERT_TRUE (click.prepareClick (file.getFullPathName(), false, false, true, true)) << click.error;
        EXPECT_NEAR (crossings (click), 253, 2) << name;
        EXPECT_NEAR (crossings (click, 3900), 9, 1) << name;
    }
}

TEST (ClickPreparation, AnOggVorbisStreamInAWavFileIsReadAsOgg)
{
    AudioFixtures files;
    const auto ogg = files.sine ("tone.ogg");
    juce::MemoryBlock stream;
    ogg.loadFileAsData (stream);

    // Format 0x674f: Ogg Vorbis, mode 1. JUCE reads the whole file as an Ogg stream.
    const auto wrapped = files.writeBytes ("ogg.wav", container ("RIFF", "WAVE", {
        chunk ("fmt ", fields ({ { 0x674f, 2 }, { 1, 2 }, { 44100, 4 }, { 16000, 4 }, { 1, 2 }, { 16, 2 } })),
        chunk ("data", stream) }));

    ClickData expected, click;
    ASSERT_TRUE (expected.prepareClick (ogg.getFullPathName(), false, false, false, false)) << expected.error;
    ASSERT_TRUE (click.prepareClick (wrapped.getFullPathName(), false, false, false, false)) << click.error;
    EXPECT_EQ (firstDifference (click, expected, ClickData::sampleCount), -1);
}
