/*
 * Remembers seen tours purely on disk: query and write build the same path and cache nothing, so a
 * mark shows at once to every instance on that folder.
 */
#include "library/TourMarks.h"

#include "library/platform/FileSafety.h"
#include "library/platform/UserFolders.h"

namespace zizivedi
{

TourMarks::TourMarks()
    : folder (UserFolders::settingsFolder())
{
}

TourMarks::TourMarks (juce::File settingsFolder)
    : folder (std::move (settingsFolder))
{
}

juce::File TourMarks::markerFile (const juce::String& tour) const
{
    // The leading dot hides the file in macOS and Linux listings.
    return folder.getChildFile (".tour-" + tour);
}

bool TourMarks::hasSeen (const juce::String& tour) const
{
    return markerFile (tour).existsAsFile();
}

void TourMarks::markSeen (const juce::String& tour) const
{
    folder.createDirectory();

    FileSafety::replaceWithData (markerFile (tour), "1", 1);
}

} // namespace zizivedi
