#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace Korvane
{
/** A four-character chunk type as JUCE's readers compare it: the int read from the file. */
inline int chunkId (const char* name)
{
    return (int) juce::ByteOrder::littleEndianInt (name);
}

inline bool isOneOf (int type, std::initializer_list<const char*> names)
{
    for (auto* name : names)
        if (type == chunkId (name))
            return true;

    return false;
}
} // namespace Korvane
