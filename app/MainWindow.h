#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi::app
{

/** The app's top-level window. */
class MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& name);
    ~MainWindow() override;

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

} // namespace zizivedi::app
