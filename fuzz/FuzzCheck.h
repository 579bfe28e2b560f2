#pragma once

#include <cstdlib>

/** A broken promise of the code under test: abort, so the fuzzer keeps the input. */
inline void require (bool condition)
{
    if (! condition)
        std::abort();
}
