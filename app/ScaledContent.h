#pragma once

#include "app/AppView.h"
#include "ui/common/ZizivediLookAndFeel.h"

namespace zizivedi::app
{

/** The window's content: the app view always laid out at 1240 × 780 and scaled to whatever size
    the window has, each axis by its own factor. Installs the product's look for the whole tree. */
class ScaledContent final : public juce::Component
{
public:
    explicit ScaledContent (LibraryService& service);
    ~ScaledContent() override;

    void resized() override;

    ZizivediLookAndFeel lookAndFeel; ///< first, so it outlives the view that draws with it
    AppView appView;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledContent)
};

} // namespace zizivedi::app
