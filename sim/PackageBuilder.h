#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace Korvane::Sim
{
/** Builds firmware package files the way the maker's build does, with every CRC
    right, and spoils them one rule at a time. */
struct PackageBuilder
{
    struct Page
    {
        juce::uint32 pageWord = 4;                // page number, bit 31 passed through
        std::array<juce::uint32, 256> data {};    // enciphered words, taken as they are
    };

    int modelType = 16;
    juce::uint16 version = 0x0285;
    juce::String magic { "KrV FW" };
    juce::uint16 formatVersion = 0x0100;
    std::array<juce::uint32, 4> initVector { 0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C };
    std::vector<Page> pages;

    /** Adds a page whose data is filler that differs from page to page. */
    PackageBuilder& addPage (juce::uint32 pageWord);
    PackageBuilder& addPage (juce::uint32 pageWord, const std::array<juce::uint32, 256>& data);

    /** Adds the given page numbers in order. */
    PackageBuilder& addPages (std::initializer_list<juce::uint32> pageWords);

    juce::MemoryBlock build() const;

    /** The ways a package can be wrong; each breaks exactly one rule and keeps every
        other one (CRCs are redone where they would give it away). */
    enum class Spoil
    {
        magic,         // "KrV Fx"
        formatVersion, // 0x0101
        size,          // the header counts one page more than the file holds
        model,         // the header names the other model
        version,       // the header's version is one minor step higher
        page3,         // the first record is for page 3
        page128,       // the first record is for page 128
        pageTwice,     // the second record repeats the first record's page
        pageCrc,       // the first record's CRC does not match its data
        packageCrc     // the last word is wrong
    };

    juce::MemoryBlock spoilt (Spoil how) const;

    /** SHA-256 of a file as 64 lower-case hex characters, as the catalogue lists it. */
    static juce::String digestOf (const juce::MemoryBlock& file);

    /** Recomputes the package CRC at the end of a file from its header and page CRCs. */
    static void seal (juce::MemoryBlock& file);
};
} // namespace Korvane::Sim
