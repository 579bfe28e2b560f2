/*
 * Runs click preparations one at a time on a BackgroundTask. When one completes, a generation
 * counter decides whether its result is still wanted or whether a waiting request should start
 * instead.
 */
#include "ui/ClickPreviewTask.h"

namespace Korvane
{
void ClickPreviewTask::request (const Request& newRequest)
{
    wanted = newRequest;
    hasWanted = true;
    ++generation;

    if (! task.isBusy())
        startNewest();
}

void ClickPreviewTask::cancel()
{
    hasWanted = false;
    ++generation;
}

void ClickPreviewTask::startNewest()
{
    const auto r = wanted;
    const auto started = generation;
    hasWanted = false;

    task.start ([this, r] { click.prepareClick (r.path, r.fadeIn, r.fadeOut, r.normalize, r.resample); },
                [this, started]
                {
                    // Any request or cancel made since this preparation started makes its result
                    // stale.
                    if (started == generation)
                        done (click.valid, click.samples, click.error);
                    else if (hasWanted)
                        startNewest();
                });
}
} // namespace Korvane
