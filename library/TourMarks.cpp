#include "library/TourMarks.h"

#include "library/platform/UserFolders.h"

namespace zizivedi
{

TourMarks::TourMarks() : folder (UserFolders::settingsFolder()) {}

TourMarks::TourMarks (juce::File settingsFolder) : folder (std::move (settingsFolder)) {}

juce::File TourMarks::markerFile (const juce::String& tour) const
{
    return folder.getChildFile (".tour-" + tour);
}

bool TourMarks::hasSeen (const juce::String& tour) const { return markerFile (tour).existsAsFile(); }

void TourMarks::markSeen (const juce::String& tour) const
{
    folder.createDirectory();

    const auto marker = markerFile (tour);
    juce::TemporaryFile temporary (marker, juce::TemporaryFile::useHiddenFile);

    if (temporary.getFile().replaceWithText ("1", false, false, "\r\n"))
        temporary.overwriteTargetFileWithTemporary();
}

} // namespace zizivedi
