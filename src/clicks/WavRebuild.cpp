#include "clicks/WavRebuild.h"

#include "clicks/ChunkIds.h"
#include "clicks/ClickLimits.h"
#include "clicks/HeldBytes.h"

namespace Korvane
{
namespace
{
    // JUCE's reader reads the first 16 bytes of a format chunk whatever its length says
    // (a short one lends it bytes of the next chunk), and 40 of an extensible one that
    // claims at least 40.
    constexpr int plainFormatBytes = 16;
    constexpr int extensibleFormatBytes = 40;
    constexpr juce::uint16 extensibleTag = 0xFFFE;
    constexpr int channelMaskAt = 20;
    constexpr juce::uint32 smallestSizesChunk = 28;

    struct Walk
    {
        juce::MemoryBlock format; // the bytes of the format chunk the reader reads
        bool formatCut = false;
        bool formatsDiffer = false;
        bool oggVorbis = false;
        bool rf64 = false;
        juce::int64 rf64DataLength = 0;
        juce::int64 dataStart = 0;
        juce::int64 frames = 0; // as the reader counts them
    };

    const juce::uint8* bytesOf (const juce::MemoryBlock& block)
    {
        return static_cast<const juce::uint8*> (block.getData());
    }

    juce::uint16 formatTag (const juce::MemoryBlock& format)
    {
        return juce::ByteOrder::littleEndianShort (bytesOf (format));
    }

    juce::int32 formatRate (const juce::MemoryBlock& format)
    {
        return (juce::int32) juce::ByteOrder::littleEndianInt (bytesOf (format) + 4);
    }

    // The frame size as JUCE's reader works it out, channels and bits taken as signed
    // shorts. Samples said to be over 64 bits make it bytes per second over the rate;
    // that division is done in 64 bits here, where JUCE's in int overflows for a rate
    // of -1 (such rates are refused before JUCE sees them).
    juce::int64 frameBytes (const juce::MemoryBlock& format)
    {
        const auto* f = bytesOf (format);
        const auto channels = (juce::uint32) (juce::int16) juce::ByteOrder::littleEndianShort (f + 2);
        const auto rate = formatRate (format);
        const auto bytesPerSecond = (juce::int32) juce::ByteOrder::littleEndianInt (f + 8);
        const auto bits = (juce::uint32) (juce::int16) juce::ByteOrder::littleEndianShort (f + 14);

        if (bits > 64 && rate != 0)
            return (juce::int64) bytesPerSecond / rate;

        return (juce::int32) (channels * bits / 8);
    }

    bool isOggVorbisTag (juce::uint16 tag)
    {
        return tag == 0x674f || tag == 0x6750 || tag == 0x6751 || tag == 0x676f || tag == 0x6770 || tag == 0x6771;
    }

    // A file describes its samples once. Two different format chunks would have JUCE
    // count the data's frames in one and read them in another; a format cut short by
    // the file's end would be read as zeros where it ends, and an extensible one partly
    // from memory the reader never wrote.
    void readFormat (juce::InputStream& file, juce::int64 start, juce::uint32 length, Walk& walk)
    {
        juce::MemoryBlock format (plainFormatBytes, true);
        file.setPosition (start);
        auto held = file.read (format.getData(), plainFormatBytes);

        if (isOggVorbisTag (formatTag (format)))
        {
            walk.oggVorbis = true;
            return;
        }

        if (formatTag (format) == extensibleTag && length >= (juce::uint32) extensibleFormatBytes)
        {
            format.setSize (extensibleFormatBytes, true);
            held += file.read (static_cast<char*> (format.getData()) + plainFormatBytes,
                               extensibleFormatBytes - plainFormatBytes);
            // The channel mask only names the speakers, which the click does not use;
            // JUCE negates it as a signed int, undefined for 0x80000000.
            format.copyFrom ("\0\0\0\0", channelMaskAt, 4);
        }

        walk.formatCut = walk.formatCut || held < (int) format.getSize();
        walk.formatsDiffer = walk.formatsDiffer || (! walk.format.isEmpty() && walk.format != format);
        walk.format = format;
    }

    // The last data chunk is the one read. JUCE counts its frames in the format known
    // so far (none before the format chunk); RF64 takes the length from the ds64 chunk.
    void readData (juce::int64 start, juce::uint32 length, Walk& walk)
    {
        const auto dataLength = walk.rf64 ? walk.rf64DataLength : (juce::int64) length;
        const auto bytesPerFrame = walk.format.isEmpty() ? 0 : frameBytes (walk.format);
        walk.dataStart = start;
        walk.frames = bytesPerFrame > 0 ? dataLength / bytesPerFrame : 0;
    }

    // An RF64 file keeps its sizes in a ds64 chunk, which JUCE's reader takes only as
    // the first chunk.
    bool readSizes (juce::InputStream& file, juce::uint64 riffStart, juce::uint64& end, Walk& walk)
    {
        if (file.readInt() != chunkId ("ds64"))
            return false;

        const auto length = (juce::uint32) file.readInt();

        if (length < smallestSizesChunk)
            return false;

        const auto next = file.getPosition() + length + (length & 1);
        end = (juce::uint64) file.readInt64() + riffStart;
        walk.rf64DataLength = file.readInt64();
        file.setPosition (next);
        return true;
    }

    // Where JUCE's reader goes after a chunk; a chunk of a type it does not know
    // with no bytes ends its walk (-1).
    juce::int64 nextChunk (int type, juce::int64 start, juce::uint32 length, const Walk& walk, juce::int64 fileSize)
    {
        if (type == chunkId ("data") && walk.rf64 && walk.rf64DataLength > 0)
            return walk.rf64DataLength > fileSize ? fileSize : start + walk.rf64DataLength + (walk.rf64DataLength & 1);

        const bool known = isOneOf (type, { "fmt ", "data", "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML",
                                            "LIST", "acid", "Trkn" });
        return known || length > 0 ? start + length + (length & 1) : -1;
    }

    bool walkChunks (juce::InputStream& file, Walk& walk)
    {
        const auto container = file.readInt();
        juce::uint64 end = 0;

        if (container == chunkId ("RF64"))
        {
            file.skipNextBytes (4); // the RIFF length is -1; the real one is in ds64
            walk.rf64 = true;
        }
        else if (container == chunkId ("RIFF"))
        {
            const auto length = (juce::uint32) file.readInt();
            end = length + (juce::uint64) file.getPosition();
        }
        else
        {
            return false;
        }

        const auto riffStart = (juce::uint64) file.getPosition();

        if (file.readInt() != chunkId ("WAVE") || (walk.rf64 && ! readSizes (file, riffStart, end, walk)))
            return false;

        const auto fileSize = file.getTotalLength();

        while ((juce::uint64) file.getPosition() < end && ! file.isExhausted())
        {
            const auto type = file.readInt();
            const auto length = (juce::uint32) file.readInt();
            const auto start = file.getPosition();

            if (type == chunkId ("fmt "))
                readFormat (file, start, length, walk);
            else if (type == chunkId ("data"))
                readData (start, length, walk);

            const auto next = nextChunk (type, start, length, walk, fileSize);

            if (walk.oggVorbis || next < 0 || next >= fileSize)
                break;

            file.setPosition (next);
        }

        return true;
    }

    void writeRebuilt (juce::InputStream& file, const Walk& walk, juce::int64 dataBytes, juce::MemoryBlock& rebuilt)
    {
        rebuilt.reset();
        juce::MemoryOutputStream out (rebuilt, false);
        out.write ("RIFF\0\0\0\0WAVEfmt ", 16);
        out.writeInt ((int) walk.format.getSize());
        out << walk.format;
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);
        copyHeldBytes (file, walk.dataStart, dataBytes, out);

        const auto riffLength = (int) out.getDataSize() - 8;
        out.setPosition (4);
        out.writeInt (riffLength);
    }
} // namespace

WavRebuild rebuildWav (juce::InputStream& file, juce::MemoryBlock& rebuilt)
{
    Walk walk;

    if (! walkChunks (file, walk))
        return WavRebuild::refused;

    if (walk.oggVorbis)
        return WavRebuild::oggVorbis;

    if (walk.format.isEmpty() || walk.formatCut || walk.formatsDiffer)
        return WavRebuild::refused;

    // Refused here, before JUCE sees them, as the click preparation refuses them after:
    // a rate of -1 with samples over 64 bits crashes JUCE's reader, and a frame larger
    // than its read buffer (from bytes per second over the rate) makes it loop forever.
    const auto rate = (double) formatRate (walk.format);
    const auto bytesPerFrame = frameBytes (walk.format);

    if (! ClickLimits::isUsableRate (rate) || bytesPerFrame < 1 || bytesPerFrame > ClickLimits::largestFrameBytes)
        return WavRebuild::refused;

    const auto frames = juce::jlimit ((juce::int64) 0, ClickLimits::framesTheClickReads (rate), walk.frames);
    writeRebuilt (file, walk, frames * bytesPerFrame, rebuilt);
    return WavRebuild::rebuilt;
}
} // namespace Korvane
