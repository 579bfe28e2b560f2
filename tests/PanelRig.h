/*
 * Hosts the real MainComponent on the simulated platform from PlatformRig and lets tests reach its
 * controls by component ID. start creates the panel, so devices attached before it are seen at
 * start-up, and find, text, labelWithText and click all dereference panel, so they need start
 * first. find reports a missing ID as a test failure and returns the panel itself so the test can
 * go on. click likewise records a failure for a control that is not an enabled button, instead of
 * calling it.
 */
#pragma once

#include "PlatformRig.h"

#include "ui/MainComponent.h"

#include <gtest/gtest.h>

namespace Korvane::Test
{
/** The real main panel on a simulated machine. Attach devices, then start(). */
struct PanelRig : PlatformRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<MainComponent> panel;

    ~PanelRig() { panel = nullptr; }

    void start() { panel = std::make_unique<MainComponent> (platform); }

    juce::Component& find (const juce::String& id) const
    {
        if (auto* c = panel->findChildWithID (id))
            return *c;

        ADD_FAILURE() << "the panel has no control " << id;
        return *panel;
    }

    juce::String text (const juce::String& labelId) const
    {
        // This reference cast throws std::bad_cast unless the control found is a Label, including
        // when find fell back to the panel.
        return dynamic_cast<juce::Label&> (find (labelId)).getText();
    }

    const juce::Label* labelWithText (const juce::String& text) const
    {
        for (auto* child : panel->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
                return label;

        return nullptr;
    }

    /** Presses a button the way a click does, synchronously. */
    void click (const juce::String& buttonId)
    {
        auto* button = dynamic_cast<juce::Button*> (&find (buttonId));

        if (button == nullptr || ! button->isEnabled())
        {
            ADD_FAILURE() << buttonId << " is not an enabled button";
            return;
        }

        button->onClick();
    }
};
} // namespace Korvane::Test
