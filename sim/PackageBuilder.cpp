/*
 * Lays out firmware package bytes: a 32-byte header, one 1032-byte record per page (page word, CRC
 * of the page's 256 words, then the words), and a final 32-bit CRC. build() fills a zeroed block
 * and calls seal(). seal() computes the final CRC over the header's eight words and each record's
 * CRC word only, not over the page data. spoilt() builds a copy with one field changed and reseals
 * where needed, so each spoilt package breaks one rule.
 */
#include "PackageBuilder.h"

#include "base/Crc32Words.h"

#include <juce_cryptography/juce_cryptography.h>

namespace Korvane::Sim
{
namespace
{
    constexpr size_t headerSize = 32;
    // A 4-byte page word, a 4-byte CRC and 256 four-byte words give 1032.
    constexpr size_t recordSize = 1032;

    juce::uint8* bytesOf (juce::MemoryBlock& file) { return static_cast<juce::uint8*> (file.getData()); }
} // namespace

PackageBuilder& PackageBuilder::addPage (juce::uint32 pageWord)
{
    std::array<juce::uint32, 256> data {};
    // Filler comes from a linear congruential sequence seeded from the page word with bit 31
    // masked off. Pages 5 and 0x80000005 therefore get the same data, while different page numbers
    // get different seeds.
    auto seed = 0x9E3779B9u * ((pageWord & 0x7FFFFFFFu) + 1u);

    for (auto& word : data)
        word = seed = seed * 1664525u + 1013904223u;

    return addPage (pageWord, data);
}

PackageBuilder& PackageBuilder::addPage (juce::uint32 pageWord, const std::array<juce::uint32, 256>& data)
{
    pages.push_back ({ pageWord, data });
    return *this;
}

PackageBuilder& PackageBuilder::addPages (std::initializer_list<juce::uint32> pageWords)
{
    for (auto word : pageWords)
        addPage (word);

    return *this;
}

juce::MemoryBlock PackageBuilder::build() const
{
    juce::MemoryBlock file (headerSize + recordSize * pages.size() + 4, true);
    auto* bytes = bytesOf (file);

    // Header bytes: 0..5 magic, 6..7 format version, 8..11 page count, 12..13 model, 14..15
    // version, 16..31 the four init-vector words.
    magic.copyToUTF8 (reinterpret_cast<char*> (bytes), 7); // 6 characters, the terminator is overwritten next
    writeLE16 (bytes + 6, formatVersion);
    writeLE32 (bytes + 8, (juce::uint32) pages.size());
    writeLE16 (bytes + 12, (juce::uint16) modelType);
    writeLE16 (bytes + 14, version);

    for (size_t i = 0; i < 4; ++i)
        writeLE32 (bytes + 16 + 4 * i, initVector[i]);

    for (size_t k = 0; k < pages.size(); ++k)
    {
        auto* record = bytes + headerSize + recordSize * k;
        writeLE32 (record, pages[k].pageWord);
        writeLE32 (record + 4, crc32Words (pages[k].data.data(), pages[k].data.size()));

        for (size_t i = 0; i < 256; ++i)
            writeLE32 (record + 8 + 4 * i, pages[k].data[i]);
    }

    seal (file);
    return file;
}

void PackageBuilder::seal (juce::MemoryBlock& file)
{
    auto* bytes = bytesOf (file);
    // The record count comes from the file size, not the header, so a file whose header count was
    // altered still seals over the records it really holds.
    const auto records = (file.getSize() - headerSize - 4) / recordSize;
    std::vector<juce::uint32> words;

    for (size_t i = 0; i < headerSize; i += 4)
        words.push_back (readLE32 (bytes + i));

    for (size_t k = 0; k < records; ++k)
        words.push_back (readLE32 (bytes + headerSize + recordSize * k + 4));

    writeLE32 (bytes + file.getSize() - 4, crc32Words (words.data(), words.size()));
}

juce::MemoryBlock PackageBuilder::spoilt (Spoil how) const
{
    auto copy = *this;

    // At least two pages are made sure of, so that pageTwice can use pages[1].
    if (copy.pages.size() < 2)
        copy.addPages ({ 20, 21 });

    switch (how)
    {
        case Spoil::magic:         copy.magic = "KrV Fx"; break;
        case Spoil::formatVersion: copy.formatVersion = 0x0101; break;
        // Model 1 becomes 16, and any other model becomes 1.
        case Spoil::model:         copy.modelType = modelType == 1 ? 16 : 1; break;
        case Spoil::version:       copy.version = (juce::uint16) (version + 1); break;
        case Spoil::page3:         copy.pages[0].pageWord = 3; break;
        case Spoil::page128:       copy.pages[0].pageWord = 128; break;
        case Spoil::pageTwice:     copy.pages[1].pageWord = copy.pages[0].pageWord | 0x80000000u; break;
        case Spoil::size:
        case Spoil::pageCrc:
        case Spoil::packageCrc:    break;
    }

    auto file = copy.build();
    auto* bytes = bytesOf (file);

    switch (how)
    {
        // size and pageCrc change bytes after building and then reseal, so only their own rule
        // breaks. packageCrc flips a bit of the final CRC and must not reseal.
        case Spoil::size:       writeLE32 (bytes + 8, (juce::uint32) copy.pages.size() + 1); seal (file); break;
        case Spoil::pageCrc:    bytes[headerSize + 4] ^= 0x01; seal (file); break;
        case Spoil::packageCrc: bytes[file.getSize() - 1] ^= 0x80; break;
        default:                break;
    }

    return file;
}

juce::String PackageBuilder::digestOf (const juce::MemoryBlock& file)
{
    return juce::SHA256 (file).toHexString();
}
} // namespace Korvane::Sim
