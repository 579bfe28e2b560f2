#include "clicks/AiffRebuild.h"

#include "clicks/ChunkIds.h"
#include "clicks/ClickLimits.h"
#include "clicks/HeldBytes.h"

namespace Korvane
{
namespace
{
    // JUCE's reader reads 18 bytes of a common chunk (channels, frames, bits, rate)
    // whatever its length says, and then the compression type when it is longer.
    constexpr int commonBytes = 18;
    constexpr int commonBytesWithType = 22;
    constexpr size_t framesAt = 2;
    constexpr size_t rateAt = 8;
    constexpr int acceptedVersion = (int) 0xa2805140;

    struct Walk
    {
        int form = 0;
        juce::MemoryBlock common; // the bytes of the common chunk the reader reads
        bool gotData = false;
        juce::int64 dataStart = 0;
        juce::int64 frames = 0; // as the reader counts them
    };

    const juce::uint8* bytesOf (const juce::MemoryBlock& block)
    {
        return static_cast<const juce::uint8*> (block.getData());
    }

    // The frame size as JUCE's reader works it out: channels and bits taken as signed
    // shorts, multiplied in 32 bits.
    juce::int64 frameBytes (const juce::MemoryBlock& common)
    {
        const auto channels = (juce::uint32) (juce::int16) juce::ByteOrder::bigEndianShort (bytesOf (common));
        const auto bits = (juce::uint32) (juce::int16) juce::ByteOrder::bigEndianShort (bytesOf (common) + 6);
        return (int) ((channels * bits) >> 3);
    }

    // The rate as JUCE's reader takes it from the 80-bit float: the top 32 bits of the
    // mantissa shifted to an exponent of 2 to 30; 0 where it gives up (any other).
    int sampleRate (const juce::MemoryBlock& common)
    {
        const auto* r = bytesOf (common) + rateAt;

        if (r[0] != 0x40 || r[1] > 0x1C)
            return 0;

        return (int) (juce::ByteOrder::bigEndianInt (r + 2) >> (16414 - juce::ByteOrder::bigEndianShort (r)));
    }

    bool isKnownCompression (const juce::MemoryBlock& common)
    {
        return common.getSize() == commonBytes
            || isOneOf ((int) juce::ByteOrder::littleEndianInt (bytesOf (common) + commonBytes),
                        { "NONE", "twos", "sowt", "fl32", "FL32" });
    }

    // A rate or compression JUCE does not take ends its walk with no rate. A common
    // chunk cut short by the file's end would be read partly from memory the reader
    // never wrote; and a file describes its samples once: a second, different common
    // chunk would have JUCE count the frames in one format and read them in another.
    bool readCommon (juce::InputStream& file, juce::int64 start, juce::uint32 length, Walk& walk)
    {
        juce::MemoryBlock common (length > (juce::uint32) commonBytes ? commonBytesWithType : commonBytes, true);

        if (! readHeldBytes (file, start, (int) common.getSize(), common.getData()) || sampleRate (common) == 0
            || ! isKnownCompression (common) || (! walk.common.isEmpty() && walk.common != common))
            return false;

        walk.common = common;
        walk.frames = (juce::int32) juce::ByteOrder::bigEndianInt (bytesOf (common) + framesAt);
        return true;
    }

    // The last sound data chunk is the one read, from its offset on (counted from
    // after its 8-byte header). JUCE keeps the common chunk's frame count unless the
    // chunk's length, header included, holds fewer; none before the common chunk.
    void readSoundData (juce::InputStream& file, juce::uint32 length, Walk& walk)
    {
        const auto offset = file.readIntBigEndian();
        const auto bytesPerFrame = walk.common.isEmpty() ? 0 : frameBytes (walk.common);
        walk.dataStart = file.getPosition() + 4 + offset;
        walk.frames = bytesPerFrame > 0 ? std::min (walk.frames, (juce::int64) length / bytesPerFrame) : 0;
    }

    // False where JUCE's reader would not open the file. It stops at a format version
    // it does not know, and at a chunk of a type it does not know once it has a
    // version, a common and a sound data chunk.
    bool walkChunks (juce::InputStream& file, Walk& walk)
    {
        if (file.readInt() != chunkId ("FORM"))
            return false;

        const auto formLength = file.readIntBigEndian();
        const auto end = file.getPosition() + formLength;
        walk.form = file.readInt();

        if (! isOneOf (walk.form, { "AIFF", "AIFC" }))
            return false;

        const auto fileSize = file.getTotalLength();
        bool gotVersion = false, gotCommon = false;

        while (file.getPosition() < end)
        {
            const auto type = file.readInt();
            const auto length = (juce::uint32) file.readIntBigEndian();
            const auto start = file.getPosition();
            const auto chunkEnd = start + length;

            if (type == chunkId ("FVER"))
            {
                gotVersion = true;
                const auto version = file.readIntBigEndian();

                if (version != 0 && version != acceptedVersion)
                    break;
            }
            else if (type == chunkId ("COMM"))
            {
                gotCommon = true;

                if (! readCommon (file, start, length, walk))
                    return false;
            }
            else if (type == chunkId ("SSND"))
            {
                walk.gotData = true;
                readSoundData (file, length, walk);
            }
            else if (! isOneOf (type, { "MARK", "COMT", "INST", "basc", "cate" })
                     && ((gotVersion && gotCommon && walk.gotData) || file.isExhausted()))
            {
                break;
            }

            const auto next = chunkEnd + (chunkEnd & 1); // chunks start at even positions
            if (next >= fileSize)
                break;

            file.setPosition (next);
        }

        return true;
    }

    // The common chunk goes with its frame count cut to what the click reads.
    void writeRebuilt (juce::InputStream& file, const Walk& walk, juce::int64 frames, juce::int64 dataBytes,
                       juce::MemoryBlock& rebuilt)
    {
        const auto* common = bytesOf (walk.common);
        const auto commonSize = walk.common.getSize();

        rebuilt.reset();
        juce::MemoryOutputStream out (rebuilt, false);
        out.write ("FORM\0\0\0\0", 8);
        out.writeInt (walk.form);
        out.write ("COMM", 4);
        out.writeIntBigEndian ((int) commonSize);
        out.write (common, framesAt);
        out.writeIntBigEndian ((int) frames);
        out.write (common + framesAt + 4, commonSize - framesAt - 4);
        out.write ("SSND", 4);
        out.writeIntBigEndian ((int) (8 + dataBytes));
        out.writeInt64 (0); // offset and block size
        copyHeldBytes (file, walk.dataStart, dataBytes, out);

        const auto formLength = (int) out.getDataSize() - 8;
        out.setPosition (4);
        out.writeIntBigEndian (formLength);
    }
} // namespace

bool rebuildAiff (juce::InputStream& file, juce::MemoryBlock& rebuilt)
{
    Walk walk;

    if (! walkChunks (file, walk) || walk.common.isEmpty())
        return false;

    // Refused here as the click preparation refuses them after, before any bytes are
    // copied for them. JUCE's reader would seek to samples before the file's start
    // and read from wherever its file handle last stood.
    const auto rate = (double) sampleRate (walk.common);
    const auto bytesPerFrame = frameBytes (walk.common);

    if (! ClickLimits::isUsableRate (rate) || bytesPerFrame < 1 || bytesPerFrame > ClickLimits::largestFrameBytes
        || walk.dataStart < 0)
        return false;

    // Without a sound data chunk JUCE's reader would read the common chunk's frames from
    // a position it never set: such a file has no samples.
    const auto frames = walk.gotData ? juce::jlimit ((juce::int64) 0, ClickLimits::framesTheClickReads (rate), walk.frames) : 0;
    writeRebuilt (file, walk, frames, frames * bytesPerFrame, rebuilt);
    return true;
}
} // namespace Korvane
