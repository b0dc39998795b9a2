#pragma once

// Stand-ins for the app view's panels that are not built yet: each has the name and the calls the
// app view makes, and does nothing. Each one goes when its real class lands.

#include "library/LibraryService.h"
#include "ui/main/NewReferenceSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zizivedi::app
{

/** The library browser's left column: collections and folders. */
class LibrarySidebar : public juce::Component
{
public:
    explicit LibrarySidebar (LibraryService&) {}

    std::function<void (const juce::String& id)> onSelectionChanged;
    std::function<void()> onNewFolder;
    juce::String selectedId;
};

/** The library browser's middle column: the listed references. */
class ReferenceList : public juce::Component
{
public:
    explicit ReferenceList (LibraryService&) {}

    void setFilter (const juce::String&, const juce::String&) {}
    void rebuild() {}
    void setSelected (const juce::String& id) { selectedId = id; }
    const juce::String& getSelectedId() const noexcept { return selectedId; }
    juce::StringArray visibleIds() const { return {}; }
    void selectAdjacent (int) {}

    std::function<void (const juce::String& id)> onSelectionChanged;
    std::function<void (const juce::String& id, juce::Point<int> screenPosition)> onRowMenu;
    std::function<void (const juce::String& id)> onRename;

private:
    juce::String selectedId;
};

/** The library browser's right column: the selected reference. */
class ReferenceDetail : public juce::Component
{
public:
    explicit ReferenceDetail (LibraryService&) {}

    void setReference (const juce::String& id) { referenceId = id; }
    void refresh() {}
    const juce::String& getReferenceId() const noexcept { return referenceId; }

    std::function<void (juce::Point<int> screenPosition)> onMoreActions;

private:
    juce::String referenceId;
};

/** The capture screen. */
class CaptureView : public juce::Component
{
public:
    CaptureView (LibraryService&, NewReferenceSheet&) {}

    std::function<void (int jobId)> onCaptureSaved;
};

} // namespace zizivedi::app
