#pragma once

// Stand-ins for the app view's panels that are not built yet: each has the name and the calls the
// app view makes, and does nothing. Each one goes when its real class lands.

#include "app/LibrarySidebar.h"
#include "app/ReferenceDetail.h"
#include "app/ReferenceList.h"
#include "library/LibraryService.h"
#include "ui/main/NewReferenceSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zizivedi::app
{

/** The capture screen. */
class CaptureView : public juce::Component
{
public:
    CaptureView (LibraryService&, NewReferenceSheet&) {}

    std::function<void (int jobId)> onCaptureSaved;
};

} // namespace zizivedi::app
