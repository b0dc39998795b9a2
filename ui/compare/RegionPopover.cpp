/*
 * Draws a small card for one region or start point and turns clicks and typing into edits of the
 * bar's own list. It holds no copy of the region: the name callback, close(), mouseUp() and
 * paint() look it up by regionId and skip the region work when it is gone. Name edits reach the
 * list at each text change, while storeRegions() runs on the loop switch, Delete and close().
 * Switches and buttons are painted rather than being child components, so paint() and mouseUp()
 * must keep to the same coordinates.
 */
#include "ui/compare/RegionPopover.h"

#include "library/Regions.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"
#include "ui/common/ZizivediLookAndFeel.h"
#include "ui/compare/ListenBar.h"
#include "ui/compare/ListenBarParts.h"

namespace zizivedi
{

namespace
{

// A start point has no switch rows, hence the lower card. At 178 the divider sits at y 136 and the
// buttons at 146 to 170; at 118 they move up to 76 and 86 to 110.
constexpr int cardWidth = 250, startPointHeight = 118, regionHeight = 178;
const juce::Colour deleteText { 0xffff8fa6 };

// The switch rows of a span: a release anywhere across a row's band flips it.
constexpr float loopRowTop = 70.0f, curveRowTop = 98.0f, rowsBottom = 126.0f;

// Measured from the bottom edge so that one formula serves both card heights. paint() and
// mouseUp() share it, which keeps the hit area on the drawn pill.
juce::Rectangle<float> deleteButton (float h)
{
    return { 12.0f, h - 32.0f, 66.0f, 24.0f };
}

juce::Rectangle<float> doneButton (float w, float h)
{
    return { w - 74.0f, h - 32.0f, 62.0f, 24.0f };
}

} // namespace

// An index outside the list gives an empty id instead of an invalid read. The id comes from the
// parameter bar because regionId is declared before owner and is therefore initialised first.
RegionPopover::RegionPopover (ListenBar& bar, int regionIndex, bool isNewRegion)
    : regionId (juce::isPositiveAndBelow (regionIndex, (int) bar.regions.size()) ? bar.regions[(size_t) regionIndex].id : juce::String())
    , owner (bar)
    , isNew (isNewRegion)
{
    const auto index = findRegion (owner.regions, regionId);
    const auto* region = index >= 0 ? &owner.regions[(size_t) index] : nullptr;

    nameEditor.setFont (Fonts::get (12.5f, 600, 0.0f));
    nameEditor.setIndents (8, 5);
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setColour (juce::TextEditor::outlineColourId, Palette::accentLight);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, Palette::accentLight);
    nameEditor.setText (region != nullptr ? region->name : juce::String(), false);

    // Looks the region up at each change instead of capturing an index or reference, which other
    // edits of the list could make stale.
    nameEditor.onTextChange = [this]
    {
        if (const auto i = findRegion (owner.regions, regionId); i >= 0)
        {
            owner.regions[(size_t) i].name = nameEditor.getText();
            owner.repaint();
        }

        refreshNameTooltip();
    };
    // Return and Escape both commit: the list already holds the typed text, so Escape does not
    // bring back the old name.
    nameEditor.onReturnKey = [this] { close(); };
    nameEditor.onEscapeKey = [this] { close(); };
    addAndMakeVisible (nameEditor);

    // Comes last because setSize() triggers resized(), which places the name field and measures
    // its text.
    setSize (cardWidth, region != nullptr && region->isStartPoint() ? startPointHeight : regionHeight);
}

RegionPopover::~RegionPopover() = default;

void RegionPopover::refreshNameTooltip()
{
    const auto width = nameEditor.getWidth();
    const auto border = nameEditor.getBorder();
    // Text width left inside the field: the indent, both borders and 4 px of slack are taken off.
    const auto room = (float) (width - nameEditor.getLeftIndent() - border.getLeft() - border.getRight() - 4);
    const auto text = nameEditor.getText();
    nameEditor.setTooltip (width > 0 && textWidth (nameEditor.getFont(), text) > room ? text : juce::String());
}

void RegionPopover::resized()
{
    // The field ends 12 px from the right edge: 56 + (250 - 68) = 238. The tooltip depends on this
    // width, so it is refreshed afterwards.
    nameEditor.setBounds (56, 38, getWidth() - 68, 26);
    refreshNameTooltip();
}

void RegionPopover::close()
{
    if (closing)
        return;

    // Set before any work, so a further call, even one made while the list is being stored,
    // returns at once.
    closing = true;

    if (const auto index = findRegion (owner.regions, regionId); index >= 0)
    {
        auto& region = owner.regions[(size_t) index];

        // Only a name of nothing but whitespace is replaced; other names keep their outer spaces.
        // After Delete the lookup above fails and this step is skipped.
        if (region.name.trim().isEmpty())
            region.name = defaultRegionName (region, index + 1);
    }

    owner.storeRegions();

    // Only this popover may be dropped: by the time the call runs the bar may hold another one.
    juce::Component::SafePointer<ListenBar> bar (&owner);
    // Deletion has to wait because close() runs inside callbacks of this popover or its name
    // field, and resetting here would destroy the object still executing. The safe pointers turn
    // null if either component goes first.
    juce::Component::SafePointer<RegionPopover> self (this);
    juce::MessageManager::callAsync (
        [bar, self]
        {
            if (bar != nullptr && self != nullptr && bar->popover.get() == self.getComponent())
                bar->popover.reset();
        });

    setVisible (false);
}

void RegionPopover::mouseUp (const juce::MouseEvent& e)
{
    const auto index = findRegion (owner.regions, regionId);

    if (index < 0)
        return;

    const auto x = e.position.x, y = e.position.y;
    const auto w = (float) getWidth(), h = (float) getHeight();
    auto& region = owner.regions[(size_t) index];
    // The switch bands span y 70 to 126 and would swallow the buttons of a start point card, which
    // lie at 86 to 110. The span check keeps those reachable.
    const auto span = ! region.isStartPoint();
    // Read before any branch changes the list, since Delete needs the answer after the region has
    // been removed.
    const auto isSelected = index == owner.selectedRegionIndex();

    if (span && y >= loopRowTop && y < curveRowTop)
    {
        region.loop = ! region.loop;
        owner.storeRegions();
        repaint();
    }
    else if (span && y >= curveRowTop && y < rowsBottom)
    {
        // The switch counts as on only when the region-only view is active and this region is the
        // selected one. If another region is in use, a click therefore moves the selection here
        // rather than switching the view off.
        if (owner.view.compareRegion && isSelected)
        {
            owner.setRegionOnly (false);
        }
        else
        {
            owner.selectRegion (regionId);
            owner.setRegionOnly (true);
        }

        repaint();
    }
    else if (deleteButton (h).contains (x, y))
    {
        // The region reference must not be used from here on, as its element has left the list.
        // The id and isSelected remain valid.
        removeRegion (owner.regions, regionId);
        owner.storeRegions();

        if (isSelected)
            owner.selectRegion ({});

        close();
    }
    else if (doneButton (w, h).contains (x, y))
    {
        close();
    }
}

void RegionPopover::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillRoundedRectangle ({ -1.0f, 7.0f, w + 2.0f, h + 2.0f }, 14.0f);
    g.setGradientFill (juce::ColourGradient (Palette::cardTop, 0.0f, 0.0f, Palette::cardBottom, 0.0f, h - 2.0f, false));
    g.fillRoundedRectangle ({ 1.0f, 1.0f, w - 2.0f, h - 2.0f }, 12.0f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle ({ 1.5f, 1.5f, w - 3.0f, h - 3.0f }, 12.0f, 1.0f);

    const auto index = findRegion (owner.regions, regionId);

    // The region can be gone while the card still exists, for example after a deletion; then only
    // the empty card is drawn.
    if (index < 0)
        return;

    const auto& region = owner.regions[(size_t) index];
    const auto span = ! region.isStartPoint();

    juce::String title;

    // The number is the current position counted from 1, so it can change when earlier entries are
    // added or removed.
    if (isNew)
        title = span ? "New region" : "New start point";
    else
        title = (span ? "Region " : "Start point ") + juce::String (index + 1);

    g.setColour (Palette::textPrimary);
    g.setFont (Fonts::get (12.5f, 700, 0.0f));
    g.drawText (title, juce::Rectangle<float> (12.0f, 10.0f, 140.0f, 18.0f), juce::Justification::centredLeft, false);

    const auto times = span ? formatTime (region.start) + utf8 ("\xe2\x80\x93") + formatTime (region.end) + listenbar::separator
                                  + formatTime (region.end - region.start)
                            : "from " + formatTime (region.start);
    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (11.0f, 500, 0.0f));
    g.drawText (times, juce::Rectangle<float> (100.0f, 10.0f, w - 112.0f, 18.0f), juce::Justification::centredRight, false);

    g.setFont (Fonts::get (9.5f, 700, 0.08f));
    g.drawText ("NAME", juce::Rectangle<float> (12.0f, 38.0f, 44.0f, 26.0f), juce::Justification::centredLeft, false);

    if (span)
    {
        const auto row = [&] (const char* label, float y, bool on)
        {
            g.setColour (Palette::textSecondary);
            g.setFont (Fonts::get (11.5f, 500, 0.0f));
            g.drawText (label, juce::Rectangle<float> (12.0f, y, 160.0f, 24.0f), juce::Justification::centredLeft, false);
            drawSwitch (g, { w - 40.0f, y + 5.0f, 28.0f, 15.0f }, on, Palette::accentLight);
        };

        // Each row is 24 px high and its click band starts 4 px above it: drawn at 74 and 102,
        // clickable from 70 and 98. The bands meet without a dead gap.
        row ("Loop at the end", 74.0f, region.loop);
        row ("Use for the curve", 102.0f, owner.view.compareRegion && index == owner.selectedRegionIndex());
    }

    g.setColour (Palette::hairline.withAlpha (0.12f));
    g.fillRect (juce::Rectangle<float> (12.0f, h - 42.0f, w - 24.0f, 1.0f));

    const auto buttonFont = Fonts::get (11.5f, 600, 0.0f);
    ListenBar::drawPill (g, deleteButton (h), juce::Colours::transparentBlack, Palette::hairline.withAlpha (0.14f));
    g.setColour (deleteText);
    g.setFont (buttonFont);
    g.drawText ("Delete", deleteButton (h), juce::Justification::centred, false);

    ListenBar::drawPill (g, doneButton (w, h), Palette::accent, juce::Colours::transparentBlack);
    g.setColour (juce::Colours::white);
    g.drawText ("Done", doneButton (w, h), juce::Justification::centred, false);
}

} // namespace zizivedi
