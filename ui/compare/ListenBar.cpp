// The listen bar: its layout, levels, status line and region operations. Its drawing is in
// ListenBarPainting.cpp, its mouse, keys and menus in ListenBarGestures.cpp.

#include "ui/compare/ListenBar.h"
#include "ui/compare/ABSwitch.h"
#include "ui/compare/ListenBarParts.h"
#include "ui/compare/RegionPopover.h"

#include "library/Regions.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

namespace zizivedi
{

namespace
{

using listenbar::separator;

constexpr int contentTop = 12, contentInset = 16, columnGap = 16;
constexpr int wideFrom = 900;  ///< from this width on: the chips and the compare control
constexpr int roomyFrom = 560; ///< from this width on: the wide left column
constexpr int laneHeight = 13; ///< the label lane above the plot
constexpr float minimumLevel = 0.04f;
constexpr double loudnessFloorLufs = -40.0; ///< the level scale's 0, clamped up to minimumLevel
constexpr float gainChangeDb = 0.05f;       ///< smaller changes of the match gain are not redrawn
constexpr int playheadMargin = 7;           ///< px beside the playhead that its strip repaint covers

} // namespace

ListenBar::ListenBar (ListenActions& listeningToUse, ViewStore& viewStoreToUse)
    : listening (listeningToUse)
    , viewStore (viewStoreToUse)
{
    // The switch does not move by itself, so updateStatus runs at once to show the side the model
    // really took instead of waiting for the next regular call.
    abSwitch.onChange = [this] (bool b)
    {
        listening.setListenB (b);
        updateStatus();
    };
    addAndMakeVisible (abSwitch);

    compareControl.onChange = [this] (int index) { setRegionOnly (index == 1); };
    addAndMakeVisible (compareControl);

    setWantsKeyboardFocus (false);
    // These copies are the baseline that updateStatus compares against, so its first call already
    // reports only real differences.
    listenState = listening.getListenState();
    view = viewStore.getView();
}

ListenBar::~ListenBar()
{
    // The popover sits in the parent's child list, not in the bar's, so it is taken out there
    // before the member that owns it is destroyed.
    if (popover != nullptr)
        if (auto* parent = popover->getParentComponent())
            parent->removeChildComponent (popover.get());
}

//==================================================================================================
double ListenBar::duration() const noexcept
{
    return reference != nullptr ? reference->durationSeconds : 0.0;
}

juce::Rectangle<float> ListenBar::plotArea() const noexcept
{
    const auto w = waveArea.toFloat();
    return { w.getX(), w.getY() + (float) laneHeight, w.getWidth(), juce::jmax (w.getHeight() - (float) laneHeight, 0.0f) };
}

double ListenBar::timeAtX (float x) const noexcept
{
    const auto length = duration();
    // With 400 px for a 200 s track, 100 px into the area gives 50 s. The minimum width of 1
    // avoids a division by zero before the first layout, and without a reference the result is 0.
    const auto t = (double) (x - (float) waveArea.getX()) / (double) juce::jmax (waveArea.getWidth(), 1) * length;
    return juce::jlimit (0.0, juce::jmax (length, 0.0), t);
}

float ListenBar::xForTime (double seconds) const noexcept
{
    const auto length = duration();
    // Unlike timeAtX this does not clamp: a time past the end lands right of the area. Without a
    // duration every time maps to the left edge.
    return (float) waveArea.getX() + (float) waveArea.getWidth() * (length > 0.0 ? (float) (seconds / length) : 0.0f);
}

int ListenBar::selectedRegionIndex() const
{
    return findRegion (regions, view.listenRegion);
}

juce::String ListenBar::selectedRegionId() const
{
    // The view may still name a region that is no longer in the working list; such an id is
    // returned as empty.
    return selectedRegionIndex() >= 0 ? view.listenRegion : juce::String();
}

juce::Rectangle<float> ListenBar::chipBounds (int index) const noexcept
{
    // Up to three regions plus "Add" share the row as quarters with three 6 px gaps: a 300 px row
    // gives chips of 70.5 px. From four regions on, chips are 66 px wide, 72 px apart, and only
    // then does the scroll offset apply.
    const auto few = regions.size() < 4;
    const auto row = chipRow.toFloat();
    const auto width = few ? (row.getWidth() - 18.0f) * 0.25f : 66.0f;
    const auto scroll = few ? 0.0f : chipScroll;
    return { (width + 6.0f) * (float) index + row.getX() - scroll, row.getY(), width, row.getHeight() };
}

int ListenBar::chipAt (juce::Point<float> position) const noexcept
{
    if (! chipRow.toFloat().contains (position))
        return -1;

    // The bound includes regions.size(), which is the "Add" chip. A position in the gap between
    // two chips matches neither and gives -1.
    for (int i = 0; i <= (int) regions.size(); ++i)
    {
        const auto chip = chipBounds (i);

        if (position.x >= chip.getX() && position.x < chip.getRight())
            return i;
    }

    return -1;
}

void ListenBar::drawPill (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour fill, juce::Colour outline)
{
    const auto radius = r.getHeight() / 2.0f;

    if (! fill.isTransparent())
    {
        g.setColour (fill);
        g.fillRoundedRectangle (r, radius);
    }

    if (! outline.isTransparent())
    {
        g.setColour (outline);
        // The half-pixel inset keeps the 1 px stroke, which is centred on its path, inside r.
        g.drawRoundedRectangle (
            { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f), juce::jmax (r.getHeight() - 1.0f, 0.0f) }, radius,
            1.0f);
    }
}

//==================================================================================================
void ListenBar::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto contentHeight = juce::jmax (h - 30, 0);
    const auto contentWidth = juce::jmax (w - 2 * contentInset, 0);
    const auto leftWidth = juce::jmin (w >= roomyFrom ? 196 : 150, contentWidth);
    leftColumn = { contentInset, contentTop, leftWidth, contentHeight };

    auto rest = contentWidth - leftWidth;
    const auto gap = juce::jmin (rest, columnGap);
    rest -= gap;
    const auto middleX = contentInset + leftWidth + gap;
    rightColumn = {};

    // At a width of 1000, 756 px remain from x = 228. The right column takes 300 at x = 684, and
    // another 16 for the gap leaves the middle column 440 px, from 228 to 668. Below 900 the right
    // column stays empty and the middle one takes all that is left.
    if (w >= wideFrom)
    {
        const auto rightWidth = juce::jmin (rest, 300);
        rest -= rightWidth;
        rightColumn = { middleX + rest, contentTop, rightWidth, contentHeight };
        rest -= juce::jmin (rest, columnGap);
    }

    middleColumn = { middleX, contentTop, rest, contentHeight };

    // The switch and match control take 58 + 8 + 30 = 96 px; the other 18 in 114 are the space
    // kept free below the content, so the pair is centred in the content height.
    const auto switchTop = contentTop + (juce::jmax (h - contentTop, 18) - 114) / 2;
    abSwitch.setBounds (contentInset, switchTop, leftWidth, 58);
    matchArea = juce::Rectangle<int> (contentInset, switchTop + 66, leftWidth, 30).toFloat();

    // The three rows with their 4 px gaps add up to 28 + 4 + 54 + 4 + 14 = 104 px and are centred
    // as one block.
    const auto m = middleColumn.getY() + (middleColumn.getHeight() - 104) / 2;
    statusRow = { middleColumn.getX(), m, middleColumn.getWidth(), 28 };
    waveArea = { middleColumn.getX(), m + 32, middleColumn.getWidth(), 54 };
    timeRow = { middleColumn.getX(), m + 90, middleColumn.getWidth(), 14 };

    // The width depends on the listen state as well as on the size, which is why updateStatus
    // calls resized when the state enters or leaves missing.
    const auto buttonWidth = listenState.state == ListenState::missing ? 112 : 94;
    const auto fit = juce::jmin (middleColumn.getWidth(), buttonWidth);
    // The button is right-aligned while it fits; in a narrower column it keeps its width and
    // overhangs both sides equally.
    buttonArea = juce::Rectangle<int> (middleColumn.getRight() - fit + (fit - buttonWidth) / 2, m, buttonWidth, 28).toFloat();

    const auto r = rightColumn.getY() + (rightColumn.getHeight() - 90) / 2;
    chipRow = { rightColumn.getX(), r, rightColumn.getWidth(), 58 };
    compareRow = { rightColumn.getX(), r + 66, rightColumn.getWidth(), 24 };

    compareControl.setVisible (w >= wideFrom);
    // 90 px of the row stay free to the left of the control. In the narrow layout the row is empty
    // and this goes negative, hence the clamp to 0 in setBounds.
    const auto controlWidth = juce::jmin (compareRow.getWidth() - 90, compareControl.getIdealWidth());
    compareControl.setBounds (compareRow.getRight() - controlWidth, compareRow.getY(), juce::jmax (controlWidth, 0), 24);

    // The cached picture is made for one size of waveArea, so it has to be redrawn after the areas
    // are set.
    rebuildWaveform();
}

//==================================================================================================
void ListenBar::rebuildWaveform()
{
    levels.clear();

    if (reference != nullptr)
    {
        const auto& series = reference->blocks.hasData() ? reference->blocks.momentary : reference->timeSeries.momentary;
        levels.reserve (series.size());

        // The scale runs linearly from -40 LUFS to 0 LUFS: -14 gives 26 / 40 = 0.65, while -40 and
        // below give the minimum. Non-finite values, such as minus infinity for silence, also get
        // the minimum, so each block keeps its place in time.
        for (const auto lufs : series)
            levels.push_back (std::isfinite (lufs)
                                  ? juce::jlimit (minimumLevel, 1.0f, (float) ((lufs - loudnessFloorLufs) / -loudnessFloorLufs))
                                  : minimumLevel);
    }

    const auto w = (float) waveArea.getWidth(), p = (float) (waveArea.getHeight() - laneHeight);

    // An image needs a size above zero, so the old picture is dropped instead; the levels above
    // are up to date either way.
    if (w <= 0.0f || p <= 0.0f)
    {
        waveImage = {};
        return;
    }

    // The picture holds two pixels per unit in each direction, and the matching transform lets
    // paintWaveform draw in the bar's own units.
    waveImage = juce::Image (juce::Image::ARGB, (int) std::ceil (2.0f * w), (int) std::ceil (2.0f * p), true);
    juce::Graphics g (waveImage);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    paintWaveform (g, { 0.0f, 0.0f, w, p });
}

//==================================================================================================
void ListenBar::setReference (std::shared_ptr<const ReferenceCurve> curve)
{
    // This has to be worked out before the move below replaces the old reference. A curve with the
    // same id counts as the same reference, as when the model answers an edit; going to or from
    // none does not.
    const auto same = reference != nullptr && curve != nullptr && reference->id == curve->id;
    reference = std::move (curve);

    // Another reference drops what was being edited on the last one, so its regions never carry over.
    if (! same)
    {
        pendingRegionStart = -1.0;
        dragMode = 0;
        chipScroll = 0.0f;
        popover.reset();
    }

    // During a drag or while a popover is open the working copy is ahead of the model, so
    // replacing it here would undo the edit in progress and could invalidate the index it works
    // on.
    if (dragMode == 0 && popover == nullptr)
        regions = reference != nullptr ? reference->regions : std::vector<ReferenceCurve::Region>();

    rebuildWaveform();
    repaint();
}

void ListenBar::updateStatus()
{
    const auto newListen = listening.getListenState();
    auto newView = viewStore.getView();

    // The finiteness test covers NaN, for which the difference compares false. Two equal
    // infinities also differ by NaN but agree in finiteness, so they cause no redraw.
    const auto gainMoved = std::abs (newListen.matchGainDb - listenState.matchGainDb) > gainChangeDb
                           || std::isfinite (newListen.matchGainDb) != std::isfinite (listenState.matchGainDb);
    const auto changed = newListen.listeningB != listenState.listeningB || newListen.state != listenState.state
                         || newListen.hostPlaying != listenState.hostPlaying || newListen.playedToEnd != listenState.playedToEnd
                         || newListen.matchLimited != listenState.matchLimited || gainMoved || newView.listenRegion != view.listenRegion
                         || newView.matchLevel != view.matchLevel || newView.compareRegion != view.compareRegion;
    // These comparisons need the previous state and view, so they come before both are overwritten
    // below.
    const auto regionChanged = newView.listenRegion != view.listenRegion;
    const auto buttonChanged = (newListen.state == ListenState::missing) != (listenState.state == ListenState::missing);
    const auto oldPosition = listenState.positionSeconds;

    listenState = newListen;
    view = std::move (newView);

    if (regionChanged)
        rebuildWaveform();

    if (buttonChanged)
        resized();

    abSwitch.setState (listenState.listeningB && isReady(), isReady());

    const auto index = view.compareRegion ? 1 : 0;

    // The field is assigned directly, without calling onChange, which would lead back into
    // setRegionOnly and write the view again.
    if (compareControl.selected != index)
    {
        compareControl.selected = index;
        compareControl.repaint();
    }

    const auto selectable = selectedRegionIndex() >= 0;
    compareControl.setEnabled (selectable);
    compareControl.setAlpha (selectable ? 1.0f : 0.5f);

    juce::String text;

    if (isReady() && reference != nullptr)
    {
        auto timePart = formatTime (juce::jmax (listenState.positionSeconds, 0.0));

        if (const auto selected = selectedRegionIndex(); selected >= 0)
            timePart << separator << regions[(size_t) selected].name;

        // Having played to the end takes precedence over the host's playing state. In a state that
        // no branch names, the text stays empty.
        if (listenState.playedToEnd)
            text = "B played to the end" + separator + "Restart plays it again";
        else if (listenState.hostPlaying)
            text = utf8 (listenState.listeningB ? "\xe2\x96\xb6 B playing" : "\xe2\x96\xb6 B tracking") + separator + timePart;
        else
            text = utf8 ("\xe2\x80\x96 B - waiting on DAW playback") + separator + timePart;
    }
    else if (listenState.state == ListenState::captured)
        text = "B isn't available for captured references";
    else if (listenState.state == ListenState::missing)
        text = "B can't play: the audio file has moved";
    else if (listenState.state == ListenState::loading)
        text = utf8 ("Opening the audio\xe2\x80\xa6");

    if (text != statusText)
    {
        statusText = text;
        repaint (statusRow);
    }

    if (changed)
    {
        repaint();
        return;
    }

    if (std::abs (listenState.positionSeconds - oldPosition) > 1e-4)
    {
        const auto x0 = juce::roundToInt (xForTime (juce::jmax (oldPosition, 0.0)));
        const auto x1 = juce::roundToInt (xForTime (juce::jmax (listenState.positionSeconds, 0.0)));
        const auto plot = plotArea();
        const auto top = juce::roundToInt (plot.getY()) - 1, bottom = juce::roundToInt (plot.getBottom()) + 1;
        // If the playhead moves from x = 200 to 203, the strip runs from 193 to 210, 17 px wide,
        // so one repaint erases the old playhead and draws the new one.
        const auto left = juce::jmin (x0, x1) - playheadMargin, right = juce::jmax (x0, x1) + playheadMargin;
        repaint (left, top, right - left, bottom - top);
    }
}

//==================================================================================================
juce::String ListenBar::getTooltip()
{
    return tooltipAt (getMouseXYRelative().toFloat());
}

juce::String ListenBar::tooltipAt (juce::Point<float> position)
{
    const auto tip = findTip (tipZones, position);
    return tip.isNotEmpty() ? tip : SettableTooltipClient::getTooltip();
}

//==================================================================================================
ListenBar::RegionHit ListenBar::hitTestRegion (float x) const
{
    constexpr float edgeReach = 5.0f;

    for (auto i = (int) regions.size() - 1; i >= 0; --i)
    {
        const auto& r = regions[(size_t) i];

        // The start is tested before the end, so on a span narrower than the reach the start edge
        // is the one grabbed where both match. A start point can only be hit here, as it has no
        // end edge or body.
        if (std::abs (xForTime (r.start) - x) < edgeReach)
            return { i, -1 };

        if (! r.isStartPoint() && std::abs (xForTime (r.end) - x) < edgeReach)
            return { i, 1 };
    }

    const auto t = timeAtX (x);

    for (auto i = (int) regions.size() - 1; i >= 0; --i)
    {
        const auto& r = regions[(size_t) i];

        if (! r.isStartPoint() && r.start <= t && t <= r.end)
            return { i, 0 };
    }

    return {};
}

void ListenBar::readSelectionBack()
{
    view = viewStore.getView();

    // The model may have dropped the selection during the call before this one. A region-only
    // comparison needs a region, so the flag is cleared in the store too, not just in the local
    // copy.
    if (view.listenRegion.isEmpty() && view.compareRegion)
    {
        view.compareRegion = false;
        viewStore.setView (view);
    }

    rebuildWaveform();
    repaint();

    if (onChange)
        onChange();
}

void ListenBar::selectRegion (const juce::String& regionId)
{
    listening.selectRegion (regionId);
    readSelectionBack();
}

void ListenBar::seekTo (double seconds)
{
    listening.seek (seconds);
    readSelectionBack();
}

void ListenBar::setRegionOnly (bool on)
{
    // Starting from the store's current view keeps its other fields as they are now, where the
    // bar's own copy may be older.
    auto newView = viewStore.getView();
    newView.compareRegion = on && findRegion (regions, newView.listenRegion) >= 0;
    viewStore.setView (newView);
    view = std::move (newView);

    // When "Region" is asked for without a selected region, the stored flag is false and the
    // control is put back to "Whole track".
    const auto index = view.compareRegion ? 1 : 0;

    if (compareControl.selected != index)
    {
        compareControl.selected = index;
        compareControl.repaint();
    }

    repaint();

    if (onChange)
        onChange();
}

void ListenBar::storeRegions()
{
    // Sorting can move a region to another index, so an index taken before this call may name a
    // different region afterwards; ids stay valid. Regions with equal starts keep their order.
    std::stable_sort (regions.begin(), regions.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
    listening.setRegions (regions);
    rebuildWaveform();
    repaint();

    if (onChange)
        onChange();
}

int ListenBar::addRegion (ReferenceCurve::Region region, bool openPopover)
{
    if (region.isStartPoint() && region.name.isEmpty())
        region.name = "Start " + formatTime (region.start);

    const auto index = insertRegion (regions, std::move (region), duration());
    // The id is copied because the index may not survive the model calls below: an owner that
    // reacts with setReference replaces the list. The popover's index is therefore looked up again
    // by id.
    const auto id = regions[(size_t) index].id;
    // The list goes to the model before the selection, so that the id being selected is already in
    // it.
    listening.setRegions (regions);
    selectRegion (id);

    if (openPopover)
        openRegionPopover (findRegion (regions, id), true);

    return index;
}

void ListenBar::openRegionPopover (int index, bool isNew)
{
    auto* parent = getParentComponent();

    // The range check also turns away the -1 that findRegion gives for an unknown id.
    if (! juce::isPositiveAndBelow (index, (int) regions.size()) || parent == nullptr)
        return;

    // The new popover is fully built before the assignment destroys the one that was open.
    popover = std::make_unique<RegionPopover> (*this, index, isNew);
    parent->addAndMakeVisible (*popover);

    const auto length = duration();
    const auto cx = length > 0.0 ? (int) ((double) waveArea.getX() + (double) waveArea.getWidth() * regions[(size_t) index].start / length)
                                 : waveArea.getX();
    // cx is in bar coordinates and getX() moves it into the parent's, where the popover lives. A
    // start at cx = 20 puts it 8 px from the bar's left edge; cx = 300 puts it at 276, unless that
    // would bring it closer than 8 px to the right edge.
    const auto x = getX() + (cx < 32 ? 8 : juce::jmin (getWidth() - popover->getWidth() - 8, cx - 24));
    // The popover's bottom edge reaches 8 px into the bar.
    popover->setTopLeftPosition (x, getY() - popover->getHeight() + 8);

    popover->refreshNameTooltip();
    auto& editor = popover->getNameEditor();
    // Focus can only be taken by a component that is showing, so this follows addAndMakeVisible.
    // With the whole name selected, typing replaces it.
    editor.grabKeyboardFocus();
    editor.selectAll();
}

} // namespace zizivedi
