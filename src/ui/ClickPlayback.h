#pragma once

#include "clicks/ClickSamples.h"
#include "ui/AudioOutput.h"

#include <atomic>

namespace Korvane
{
/** A click's 4096 samples played once at the device's rate on an output of any rate:
    each output frame interpolates linearly between the two click samples around its
    time, the same value on every channel. The sound lasts exactly 4096 samples at the
    device's rate, so it is ceil (4096 x output rate / device rate) frames long.
    Linear interpolation adds no delay and no filter: what is heard starts with the
    click's first sample, and the preparation has already band-limited the click. */
class ClickPlayback final : public SoundSource
{
public:
    /** Sets the click to play from its start; only while no output pulls. */
    void load (const ClickImage& image);

    void prepare (double outputRate) override;
    int render (float* const* channels, int numChannels, int frames) override;

    /** True once the whole click has been rendered; read from any thread. */
    bool hasFinished() const { return finished.load(); }

    /** The frames the click lasts on an output of `outputRate`. */
    static int framesAt (double outputRate);

private:
    ClickSamples samples {};
    double step = 1.0; // click samples per output frame
    int length = 0, position = 0;
    std::atomic<bool> finished { false };
};
} // namespace Korvane
