/*
 * Keeps a vertical-blank listener on the watched window's peer and flushes every peer's pending
 * repaints from a 60 Hz timer. Each tick re-attaches the listener first, since the peer can be
 * replaced, and the first blank stops the timer.
 */
#include "app/RepaintFallback.h"

namespace Korvane
{
RepaintFallback::RepaintFallback (juce::Component& windowToWatch) : window (windowToWatch)
{
    listenToCurrentPeer();
    startTimerHz (60);
}

RepaintFallback::~RepaintFallback()
{
    // A peer that changed since was deleted with its listeners.
    if (listenedTo != nullptr && window.getPeer() == listenedTo)
        listenedTo->removeVBlankListener (this);
}

void RepaintFallback::listenToCurrentPeer()
{
    auto* peer = window.getPeer();

    // Skipping an unchanged peer keeps the listener from being added twice.
    if (peer == listenedTo)
        return;

    listenedTo = peer;

    if (peer != nullptr)
        peer->addVBlankListener (this);
}

void RepaintFallback::timerCallback()
{
    listenToCurrentPeer();

    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            peer->performAnyPendingRepaintsNow();
}

void RepaintFallback::onVBlank()
{
    stopTimer();
}
} // namespace Korvane
