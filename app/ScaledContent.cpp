/*
 * Holds the app view at fixed logical bounds and answers each resize with a new transform instead
 * of a new layout.
 */
#include "app/ScaledContent.h"

#include "app/AppConstants.h"

namespace zizivedi::app
{

ScaledContent::ScaledContent (LibraryService& service)
    : appView (service)
{
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (appView);
    setSize (logicalWidth, logicalHeight);
}

ScaledContent::~ScaledContent()
{
    // JUCE expects no component to refer to a look-and-feel any more when it is destroyed.
    setLookAndFeel (nullptr);
}

void ScaledContent::resized()
{
    appView.setBounds (0, 0, logicalWidth, logicalHeight);
    appView.setTransform (
        juce::AffineTransform::scale ((float) getWidth() / (float) logicalWidth, (float) getHeight() / (float) logicalHeight));
}

} // namespace zizivedi::app
