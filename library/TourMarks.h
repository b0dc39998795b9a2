#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi
{

/** Which guided tours the user has seen: one marker file ".tour-<name>" holding "1" per seen
    tour, in the settings folder. Only the marker's existence counts. Tours are named by short
    words: "app" and "plugin". [message thread] */
struct TourMarks
{
    /** Marks kept in the user's settings folder. */
    TourMarks();

    /** Marks kept in the given folder. */
    explicit TourMarks (juce::File settingsFolder);

    juce::File folder;

    /** True when the tour's marker exists as a file. */
    bool hasSeen (const juce::String& tour) const;

    /** Creates the folder when needed and writes the tour's marker. A failure goes unnoticed:
        the tour then simply shows again. */
    void markSeen (const juce::String& tour) const;

    /** The marker file of a tour. */
    juce::File markerFile (const juce::String& tour) const;
};

} // namespace zizivedi
