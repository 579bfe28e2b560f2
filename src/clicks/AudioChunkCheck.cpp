#include "clicks/AudioChunkCheck.h"

#include <limits>

namespace Korvane
{
namespace
{
    // JUCE's AIFF reader takes the count of a marker or comment chunk from the header
    // and reads that many entries whether the chunk holds them or not, past the end of
    // the file, making four texts of metadata for each: a 100-byte file claiming 65535
    // markers takes a second and tens of MB. Every entry takes at least 8 bytes.
    constexpr juce::int64 smallestAiffEntry = 8;
    // JUCE's WAV reader makes metadata for every cue point a cue chunk claims.
    constexpr juce::int64 wavCuePointSize = 24;

    struct Chunk
    {
        int type = 0;
        juce::int64 start = 0;  // of its bytes, after type and length
        juce::int64 length = 0; // as claimed
        juce::int64 held = 0;   // what the file really holds of it
    };

    int chunkId (const char* name)
    {
        return (int) juce::ByteOrder::littleEndianInt (name);
    }

    bool isOneOf (int type, std::initializer_list<const char*> names)
    {
        for (auto* name : names)
            if (type == chunkId (name))
                return true;

        return false;
    }

    // Both readers allocate the claimed length of these chunks whole before reading
    // them: an 80-byte WAV file claiming a 1.9 GB smpl chunk took minutes.
    bool runsPastTheEnd (const Chunk& chunk)
    {
        return chunk.length > chunk.held;
    }

    // JUCE reads a "cate" chunk's bytes after the first four as tags in zero-padded
    // fields, checks three bytes at each field's start and reads a tag's text up to a
    // zero byte, with no regard for where its copy of the chunk ends: bytes that stop
    // inside a tag or a character are read past. Real chunks end in padding. A length
    // under 4 makes it read up to the end of the file.
    bool tagsEndMidTag (juce::FileInputStream& in, const Chunk& chunk, juce::int64 fileSize)
    {
        const auto tagsStart = chunk.start + 4;
        const auto tagsEnd = chunk.length >= 4 ? chunk.start + chunk.held : fileSize;

        if (tagsEnd <= tagsStart)
            return false;

        in.setPosition (tagsEnd - 1);
        return in.readByte() != 0;
    }

    bool aiffChunkMisleads (juce::FileInputStream& in, const Chunk& chunk, juce::int64 fileSize)
    {
        if (isOneOf (chunk.type, { "MARK", "COMT" }))
        {
            const auto count = (juce::int64) (juce::uint16) in.readShortBigEndian();
            return count > 0 && count * smallestAiffEntry > chunk.held - 2;
        }

        if (chunk.type == chunkId ("INST"))
            return runsPastTheEnd (chunk);

        if (chunk.type == chunkId ("cate"))
            return tagsEndMidTag (in, chunk, fileSize);

        return false;
    }

    // JUCE's WAV reader parses an iXML or axml chunk's text as XML, and its XML parser
    // steps over the text's end when a character's UTF-8 sequence is cut short (JUCE
    // itself asserts that the text is valid UTF-8). XML metadata is UTF-8 text.
    bool xmlIsNotUtf8 (juce::FileInputStream& in, const Chunk& chunk)
    {
        if (chunk.held > std::numeric_limits<int>::max())
            return true; // no XML metadata is gigabytes long

        juce::MemoryBlock text;
        in.readIntoMemoryBlock (text, (ssize_t) chunk.held);
        return ! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (text.getData()), (int) text.getSize());
    }

    bool wavChunkMisleads (juce::FileInputStream& in, const Chunk& chunk)
    {
        if (isOneOf (chunk.type, { "iXML", "axml" }))
            return xmlIsNotUtf8 (in, chunk);

        if (! isOneOf (chunk.type, { "cue ", "smpl", "inst", "INST", "bext" }))
            return false;

        if (runsPastTheEnd (chunk))
            return true;

        return chunk.type == chunkId ("cue ")
            && (juce::int64) (juce::uint32) in.readInt() * wavCuePointSize > chunk.held - 4;
    }
} // namespace

bool hasMisleadingChunk (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    const auto container = in.readInt();
    const bool aiff = container == chunkId ("FORM");
    const bool wav = isOneOf (container, { "RIFF", "RF64" });
    in.readInt(); // the container's length: whatever it says, the file ends where it ends
    const auto form = in.readInt();

    if (! (aiff && isOneOf (form, { "AIFF", "AIFC" })) && ! (wav && form == chunkId ("WAVE")))
        return false;

    const auto fileSize = in.getTotalLength();

    while (in.getPosition() + 8 <= fileSize)
    {
        Chunk chunk;
        chunk.type = in.readInt();
        chunk.length = (juce::int64) (juce::uint32) (aiff ? in.readIntBigEndian() : in.readInt());
        chunk.start = in.getPosition();
        chunk.held = juce::jmin (chunk.length, fileSize - chunk.start);

        if (aiff ? aiffChunkMisleads (in, chunk, fileSize) : wavChunkMisleads (in, chunk))
            return true;

        const auto next = chunk.start + chunk.length;
        in.setPosition (next + (next & 1));
    }

    return false;
}
} // namespace Korvane
