#pragma once

#include "ui/Platform.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

// The Linux message loop's own step, which JUCE's MessageManager loops over.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace Korvane::Test
{
/** Records every dialog and lets a test press one of its buttons. */
class RecordingDialogs final : public DialogPresenter
{
public:
    struct Shown
    {
        DialogRequest request;
        std::function<void (int)> onClose;
    };

    void show (const DialogRequest& request, std::function<void (int)> onClose) override
    {
        shown.push_back ({ request, std::move (onClose) });
    }

    /** Presses a button of the last dialog shown and forgets it. */
    void press (int buttonIndex)
    {
        auto last = std::move (shown.back());
        shown.pop_back();
        last.onClose (buttonIndex);
    }

    std::vector<Shown> shown;
};

class RecordingBrowser final : public BrowserOpener
{
public:
    void open (const juce::URL& page) override { opened.add (page.toString (true)); }
    juce::StringArray opened;
};

/** An audio output of a chosen rate (or none, with a reason) that records what a sound
    hands it instead of playing it: the test pulls the sound, as the audio thread would. */
class RecordingAudioOutput final : public AudioOutput
{
public:
    juce::String unavailableReason() override { return missing; }

    bool start (SoundSource& sound) override
    {
        if (missing.isNotEmpty())
            return false;

        source = &sound;
        recorded.setSize (2, 0);
        sound.prepare (rate);
        return true;
    }

    void stop() override
    {
        source = nullptr;
        ++stops;
    }

    /** Pulls blocks of `blockSize` frames until the sound ends, keeping exactly the
        frames it wrote. */
    void pullAll (int blockSize)
    {
        juce::AudioBuffer<float> block (2, blockSize);

        for (int written = blockSize; source != nullptr && written == blockSize;)
        {
            written = source->render (block.getArrayOfWritePointers(), 2, blockSize);
            const int kept = recorded.getNumSamples();
            recorded.setSize (2, kept + written, true);

            for (int c = 0; c < 2; ++c)
                recorded.copyFrom (c, kept, block, c, 0, written);
        }
    }

    bool playing() const { return source != nullptr; }

    double rate = 48000.0;
    juce::String missing;               // set: no output, for this reason
    juce::AudioBuffer<float> recorded;  // what reached the output, both channels
    int stops = 0;

private:
    SoundSource* source = nullptr;
};

/** Runs the message loop until `done` says so or the time is up; true when done.
    It dispatches one message at a time with JUCE's own Linux dispatcher, so it can be
    run again and again, and nothing is left quitting afterwards. */
inline bool runMessageLoopUntil (std::function<bool()> done, int maxMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maxMs;

    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);

    return done();
}
} // namespace Korvane::Test
