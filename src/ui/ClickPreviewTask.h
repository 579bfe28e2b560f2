#pragma once

#include "clicks/ClickData.h"
#include "clicks/ClickImage.h"
#include "ui/BackgroundTask.h"

namespace Korvane
{
/** Prepares the click for the preview off the message thread, with the preparation an
    upload uses, so that a slow file never freezes the window. One preparation runs at
    a time; a request made meanwhile waits, replacing any other waiting one, and only
    the newest request's result is delivered: a stale one is dropped. */
class ClickPreviewTask
{
public:
    struct Request
    {
        juce::String path;
        bool fadeIn = true, fadeOut = true, normalize = true, resample = true;
    };

    /** On the message thread: true with the image, or false with the preparation's error. */
    using Done = std::function<void (bool prepared, const ClickImage& image, const juce::String& error)>;

    explicit ClickPreviewTask (Done whenDone) : done (std::move (whenDone)) {}

    void request (const Request& request);
    /** Drops every result still to come. */
    void cancel();
    bool isBusy() const { return task.isBusy(); }

private:
    void startNewest();

    Done done;
    Request wanted;
    bool hasWanted = false;
    int generation = 0;   // counts requests and cancels
    ClickData click;      // the task thread's while it runs
    BackgroundTask task { "Click preview" }; // last: its thread is gone before the rest
};
} // namespace Korvane
