#pragma once

// Audio files found by fuzzing the click preparation, as bytes.

namespace Korvane::Test
{
/** Two WAV files whose iXML chunk, claiming 3.3 GB, holds text that sent JUCE 7.0.5's
    XML parser into a loop without end. Neither has a format chunk: its type is
    mutated into other bytes. */
inline const char* const ixmlLoopWav =
    "524946462301000757415645668ce96d1200000003000100401f0027007d0000041020000c0069584d4c669fefc43c3a3a303a3a"
    "3a3e3a3c3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f"
    "3f3e3f3f3f3f3f3f3f3f6d1200000003000100401f0027007d0000041020000c0069584d4c669fefc43c3f3f3f3f3f3f3f3f3f3f"
    "3f3f3f3f3f3f3f6d1200000003000100401f0027007d000004102031000c0069584d4c669fefc43c3a3a303a3a3a3e3a3c3a1a3e"
    "3a3c3a3a3a713c3a3a3a3a3a3a3a3a3a713c3a3a3a3a613ac2c3713a3a3a3e3a3c3a1a3e3a3c3a3a3a713c3a3a3a3a3a3a3a3a3a"
    "713c3a3a3a3a613a3a3c713a3a3a00000000000000103a713c4f04006958380000";

inline const char* const ixmlLoopWav2 =
    "524946462301000757415645666d8ce91200000003000100401f0027007d0000041020000c0069584d4c669fefc43c3a3a3a3a3a"
    "3a3a3a3a3a313a3a3a3a3a3a3a3a3a3a3a323a3a7a3a3a3a3a3a3a3e3a4f3c3a3b3a713c4f4d547a3a3a3a3a3f3f3f3f3f3f3f3f"
    "3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3a323a3a3a3a3a3e3a3c3a3a523c3a3a3a3a3a3a3a3a3a3a333a3a3a3a3a3a3a3a3a3a"
    "3a323a3a3a323a3a7a3a3a3a3a3a3a3e3a3c3a3b3a713c4f4d547a3a3a3a3a3a3a3a3a323a3a3a3a3a3e3a3c3f3f3f3f3f3f3e3f"
    "3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3a3a3a3a3e3a4f3c3a3b3a713c4f4d547a3a3a3a3a3a3a3e3a3c3a3a3a3a3a"
    "3a3a3a3a323a3a3a3a3a3e3a3c3a3a423c3a3a3a3a3a3a3a3a3a26333a3a3a3a3a3a3a3a3a3a3a323a3a3a323a3a7a3a3a3a3a3a"
    "3a3e3a3c3a3b3a713c4f4d547a3a3e3a3a3a3a3e3a3c3a3a527a3a3a3a3a3a3a3e3a3c3a3b3a3c3a3a3a3a3a3a3a3a3a3a353a3a"
    "3a3a3a3a3a3a3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f7f7f7f7f7f7f"
    "10090000000000007f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7fe97f7f"
    "7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f"
    "7f7f7f7f7f7f7f7f7f7f3f3a333a3a3a3a3a3e3a3c3a3a523c3a3a3a3a3a3a3a3a3a3a333a3a3a3a3a3a3a3a3a3a3a323a3a3a32"
    "3a3a7a3a3a3a3a3a3a3e3a3c3a3b3a713c4f4d547a3a3a3a3a3a3a3a3a323a3a3a3a3a3e3a3c3a3a523c3a3a3a3a3a3a3a3a3a26"
    "333a3a3a3a3a3f3f3a323a3a3a3a3a3e3a3c3a3a523c3a3a3a3a3a3a2f3a3a3a7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f"
    "7f7f7f7f7f7fe93a3a3a323a3a3a3a3a3a3a3a3a3a3a38fff3426802000024";

/** Where the iXML text starts in both: after the mutated format chunk and the iXML
    chunk's header. */
constexpr int ixmlLoopTextStart = 46;
} // namespace Korvane::Test
