#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi
{

class ListenBar;

/** The card that names, configures or deletes one region or start point of the listen bar. It
    edits the bar's working list directly, finding its region again by id on every operation;
    closing commits the name and stores the list. The bar owns it; it lives in the bar's parent.
    Message thread only. */
class RegionPopover : public juce::Component
{
public:
    /** @param isNewRegion  the region was just added (titled "New region" / "New start point") */
    RegionPopover (ListenBar& owner, int regionIndex, bool isNewRegion);
    ~RegionPopover() override;

    /** Commits a blank name as the default one, stores the list, hides the popover and posts its
        deletion. Only the first call does anything. */
    void close();

    /** Shows the whole name as the field's tooltip while it does not fit the field. */
    void refreshNameTooltip();

    /** The name field. */
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }

    const juce::String& getRegionId() const noexcept { return regionId; }
    bool isClosing() const noexcept { return closing; }

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;

private:
    const juce::String regionId;
    ListenBar& owner;
    juce::TextEditor nameEditor;
    const bool isNew;
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegionPopover)
};

} // namespace zizivedi
