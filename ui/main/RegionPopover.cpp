/*
 * Ties a popover to one region of a ListenBar, looked up once at construction and remembered by
 * id.
 */
#include "ui/main/RegionPopover.h"

#include "ui/main/ListenBar.h"

namespace zizivedi
{

// The index is checked before use: with three regions, 2 is accepted, while 3 or -1 leaves the id
// empty.
RegionPopover::RegionPopover (ListenBar& bar, int regionIndex, bool isNewRegion)
    : regionId (juce::isPositiveAndBelow (regionIndex, (int) bar.regions.size()) ? bar.regions[(size_t) regionIndex].id : juce::String())
    , owner (bar)
    , isNew (isNewRegion)
{
}

RegionPopover::~RegionPopover() = default;

void RegionPopover::close() {}

void RegionPopover::refreshNameTooltip() {}

void RegionPopover::paint (juce::Graphics&) {}

void RegionPopover::mouseUp (const juce::MouseEvent&) {}

void RegionPopover::resized() {}

} // namespace zizivedi
