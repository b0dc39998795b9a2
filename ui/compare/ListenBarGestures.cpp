// What the user does with the listen bar: hover labels and cursors, clicks and drags on the
// waveform, the chips, the region and add menus, "Match level", "Restart" and the "Locate" dialog,
// the wheel over the chips and Escape.

#include "ui/compare/ListenBar.h"
#include "ui/compare/ListenBarParts.h"
#include "ui/compare/RegionPopover.h"

#include "library/Regions.h"
#include "ui/common/DialogHelpers.h"

namespace zizivedi
{

namespace
{

using listenbar::separator;

// The test in mouseDrag is strict, so a move of exactly 3 px is still a click and 3.5 px is a
// drag.
constexpr float clickSlop = 3.0f;      ///< px a press may move and still count as a click
constexpr double shortestRegion = 1.0; ///< seconds
constexpr float chipStep = 72.0f;      ///< a scrolling chip and its gap
constexpr float wheelStep = 120.0f;    ///< px per wheel unit

// Ids for the region menu and the add menu. Each item carries its own action, so no code here
// switches on these values.
enum MenuItem
{
    // Numbering starts at 1 because JUCE reports 0 for a menu that was dismissed without a choice.
    renameItem = 1,
    loopItem,
    curveItem,
    startToPlayheadItem,
    endToPlayheadItem,
    deleteItem,
    startPointItem,
    regionFromPlayheadItem,
    waveformNoteItem
};

// Names the edge under the pointer for the hover label: a negative part is the start, any other
// part the end. A start point has just one edge, so its part is ignored.
juce::String edgeName (const ReferenceCurve::Region& region, int part)
{
    return region.isStartPoint() ? "start point" : part < 0 ? "start" : "end";
}

} // namespace

//==================================================================================================
juce::String ListenBar::waveformLabelAt (float x) const
{
    // The cases below run in the same priority as mouseDown, so the label announces what a press
    // at x would do. A change to the order there needs the same change here.
    const auto t = timeAtX (x);

    // While a region waits for its end, the next click closes it wherever it lands, even on top of
    // another region, so this comes before the hit test.
    if (pendingRegionStart >= 0.0)
        return "Click to end the region" + separator + formatTime (t);

    const auto hit = hitTestRegion (x);

    // An index below 0 means no region under the pointer. The offer to play appears only when
    // isReady holds, because mouseUp seeks only then; a region can be dragged out either way.
    if (hit.index < 0)
        return formatTime (t) + (isReady() ? separator + "click to play from here" : juce::String()) + separator + "drag to make a region";

    const auto& r = regions[(size_t) hit.index];

    if (hit.part != 0)
        return "Drag to move the " + edgeName (r, hit.part) + separator + formatTime (hit.part < 0 ? r.start : r.end);

    // A click inside the selected region seeks to the clicked time, while a click on another
    // region selects that one first. The two wordings follow the same split as in mouseUp.
    const auto playsHere = hit.index == selectedRegionIndex() && isReady();
    return r.name + separator + (playsHere ? "click to play from " + formatTime (t) : juce::String ("click to play from its start"))
           + separator + "drag to move";
}

// Works out which part is under the pointer and stores it as hoverPart: 0 nothing, 1 the match
// control, 2 the button, 3 the waveform, 4 a chip. The painting code and getMouseCursor read these
// numbers too, so they must change together.
void ListenBar::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    auto part = 0, chip = -1;
    juce::String label;

    if (matchArea.contains (p))
        part = 1;
    else if (reference != nullptr && listenState.state != ListenState::captured && buttonArea.contains (p))
        part = 2;
    else if (waveArea.toFloat().contains (p) && duration() > 0.0)
    {
        // The label is built only for a waveform with a duration, since its times come from
        // mapping x onto that duration.
        part = 3;
        label = waveformLabelAt (p.x);
    }
    else if ((chip = chipAt (p)) >= 0)
        part = 4;

    // Repaints only when something visible changed. On the waveform a shift of more than half a
    // pixel counts as well, because the guide line and the bubble follow the pointer.
    if (part != hoverPart || chip != hoverChip || label != hoverLabel || (part == 3 && std::abs (p.x - hoverX) > 0.5f))
    {
        hoverPart = part;
        hoverChip = chip;
        hoverLabel = label;
        hoverX = part == 3 ? p.x : -1.0f;
        repaint();
    }

    // In these two states the button opens the file dialog in place of restarting, so its tooltip
    // changes with it. mouseUp and paintStatusRow make the same test.
    const auto locate = listenState.state == ListenState::missing || listenState.state == ListenState::unreadable;

    if (part == 1)
        setTooltip ("Plays the reference at the same loudness as your mix");
    else if (part == 2)
        setTooltip (locate ? "Find the reference's audio file" : "Back to the start of the selected region");
    else if (part == 4 && chip < (int) regions.size())
        setTooltip ("Click to play from its start; right-click for more");
    else
        setTooltip ({});
}

void ListenBar::mouseExit (const juce::MouseEvent&)
{
    // Clears all four hover fields together. The -1 in hoverX matters as much as the part, because
    // the painters and getMouseCursor treat a negative x as no pointer.
    hoverPart = 0;
    hoverChip = -1;
    hoverX = -1.0f;
    hoverLabel.clear();
    repaint();
}

// Decides what kind of gesture a press on the waveform starts. dragMode becomes 1 for drawing a
// new region, 2 for moving an edge and 3 for moving a whole region; mouseDrag then previews it and
// mouseUp carries it out.
void ListenBar::mouseDown (const juce::MouseEvent& e)
{
    if (popover != nullptr)
        popover->close();

    // dragMode is reset before the early return below, so that a press elsewhere, or with the
    // right button, leaves it at 0 and mouseUp takes its button, chip and menu path.
    dragMoved = false;
    downX = e.position.x;
    dragMode = 0;

    if (! waveArea.toFloat().contains (e.position) || duration() <= 0.0 || e.mods.isRightButtonDown())
        return;

    const auto t = timeAtX (e.position.x);

    if (pendingRegionStart >= 0.0)
    {
        // The end may be clicked to the left of the start, so the two times are put in order. With
        // a start at 40 s, a click at 25 s gives a region from 25 to 40 s.
        const auto lo = juce::jmin (t, pendingRegionStart), hi = juce::jmax (t, pendingRegionStart);
        // The waiting ends here whether or not a region results: a click at 40.4 s after a start
        // at 40 s is under the one second minimum and adds nothing.
        pendingRegionStart = -1.0;

        if (hi - lo >= shortestRegion)
            addRegion ({ {}, {}, lo, hi, true }, true);

        repaint();
        return;
    }

    // anchorTime keeps the time that was pressed. A plain click seeks to it, and a region being
    // moved measures its offset from it.
    const auto hit = hitTestRegion (e.position.x);
    anchorTime = t;

    if (hit.index >= 0 && hit.part != 0)
    {
        dragMode = 2;
        dragIndex = hit.index;
        dragEdge = hit.part;
    }
    else if (hit.index >= 0)
    {
        dragMode = 3;
        dragIndex = hit.index;
    }
    else
    {
        dragMode = 1;
    }

    // mouseDrag edits the region in place, so its original times are kept here. Each step of a
    // move is worked out from them and not from the previous step, which keeps the length
    // constant.
    if (juce::isPositiveAndBelow (dragIndex, (int) regions.size()))
    {
        grabStart = regions[(size_t) dragIndex].start;
        grabEnd = regions[(size_t) dragIndex].end;
    }

    dragStartTime = dragCurrentTime = t;
}

void ListenBar::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == 0)
        return;

    // Once set, dragMoved stays set until the next press, so coming back to the starting pixel
    // does not turn a drag into a click.
    if (std::abs (e.position.x - downX) > clickSlop)
        dragMoved = true;

    if (! dragMoved)
        return;

    const auto t = timeAtX (e.position.x);
    hoverX = e.position.x;
    hoverPart = 3;

    if (dragMode == 1)
    {
        dragCurrentTime = t;
        hoverLabel.clear();
    }
    else if (juce::isPositiveAndBelow (dragIndex, (int) regions.size()))
    {
        auto& r = regions[(size_t) dragIndex];

        // The region itself changes during the drag, but storeRegions is not called until mouseUp.
        if (dragMode == 2)
        {
            // A start point has no end to respect and follows the pointer freely. Otherwise the
            // edge stops one second short of the opposite one: with an end at 30 s, the start goes
            // no further than 29 s.
            if (dragEdge < 0)
                r.start = r.isStartPoint() ? t : juce::jmin (r.end - shortestRegion, t);
            else
                r.end = juce::jmax (r.start + shortestRegion, t);

            hoverLabel = "Drag to move the " + edgeName (r, dragEdge) + separator + formatTime (t);
        }
        else
        {
            // Keeps the length and holds the region inside the track. In a 60 s track, a region
            // from 20 to 35 s grabbed at 25 s and pulled to 55 s asks for a start of 50 s, is held
            // to 60 - 15 = 45 s and ends at 60 s.
            const auto length = grabEnd - grabStart;
            r.start = juce::jmax (0.0, juce::jmin (t - anchorTime + grabStart, duration() - length));
            r.end = r.start + length;
            hoverLabel = regionTimeLabel (r);
        }

        // Regions are painted into the cached waveform picture, so a repaint alone would go on
        // showing the old position. Drawing a new region needs no rebuild, as its outline is an
        // overlay.
        rebuildWaveform();
    }

    repaint();
}

// Finishes the gesture that mouseDown began. With no gesture running, it acts on whatever lies
// under the pointer at release.
void ListenBar::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.position;

    if (dragMode != 0)
    {
        // The mode is copied and cleared first, so the calls below already see the drag as over.
        const auto mode = dragMode;
        dragMode = 0;
        hoverLabel.clear();

        if (mode == 1)
        {
            // A drag of at least one second adds a region and an unmoved press seeks. A drag that
            // moved but stayed shorter does neither.
            if (dragMoved && std::abs (dragCurrentTime - dragStartTime) >= shortestRegion)
                addRegion ({ {}, {}, juce::jmin (dragStartTime, dragCurrentTime), juce::jmax (dragStartTime, dragCurrentTime), true },
                           true);
            else if (! dragMoved && ! e.mods.isRightButtonDown() && isReady())
                seekTo (anchorTime);
        }
        else if (juce::isPositiveAndBelow (dragIndex, (int) regions.size()))
        {
            const auto id = regions[(size_t) dragIndex].id;
            const auto isSelected = id == selectedRegionId();

            if (! dragMoved)
            {
                // A click inside the selected region plays from the clicked time. A start point
                // has no inside, so a click on it selects it, as does a click on any region not
                // yet selected.
                if (isSelected && ! regions[(size_t) dragIndex].isStartPoint() && isReady())
                    seekTo (anchorTime);
                else
                    selectRegion (id);
            }
            else
            {
                // The edits made in place by mouseDrag are stored before the selected region is
                // selected again, so that selectRegion runs with the new times.
                storeRegions();

                if (isSelected)
                    selectRegion (id);
            }
        }

        dragIndex = -1;
        repaint();
        return;
    }

    const auto n = (int) regions.size();

    if (e.mods.isRightButtonDown())
    {
        // The chip with index n is the add chip, which has no region behind it and so gets no
        // region menu.
        if (const auto chip = chipAt (p); chip >= 0 && chip < n)
            showRegionMenu (chip, p.toInt());
        else if (waveArea.toFloat().contains (p) && duration() > 0.0)
            if (const auto hit = hitTestRegion (p.x); hit.index >= 0)
                showRegionMenu (hit.index, p.toInt());
    }
    else if (matchArea.contains (p))
    {
        toggleMatchLevel();
    }
    else if (reference != nullptr && listenState.state != ListenState::captured && buttonArea.contains (p))
    {
        if (listenState.state == ListenState::missing || listenState.state == ListenState::unreadable)
            showLocateDialog();
        else
            listening.restartPlayback();
    }
    else if (const auto chip = chipAt (p); chip == n)
    {
        showAddMenu();
    }
    else if (chip >= 0)
    {
        selectRegion (regions[(size_t) chip].id);
    }
}

void ListenBar::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto n = (int) regions.size();

    // Outside the chip row, or with fewer than four regions, the wheel does nothing.
    if (! chipRow.toFloat().contains (e.position) || n < 4)
        return;

    // The content is n region chips plus the add chip, less the gap after the last one. With 5
    // regions and a row of 300 px this gives 6 * 72 - 6 - 300 = 126 px of scroll; when everything
    // fits it is 0.
    const auto most = juce::jmax (0.0f, (float) (n + 1) * chipStep - 6.0f - (float) chipRow.getWidth());
    chipScroll = juce::jlimit (0.0f, most, chipScroll - wheelStep * (wheel.deltaX + wheel.deltaY));
    repaint (chipRow);
}

// Escape is consumed only while a region waits for its end. At other times false is returned, so
// the key stays available to other handlers.
bool ListenBar::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && pendingRegionStart >= 0.0)
    {
        pendingRegionStart = -1.0;
        escapeListener.detach();
        repaint();
        return true;
    }

    return false;
}

// Hands keys heard at the top-level component to the bar, so Escape can cancel a waiting region
// even when the bar does not have keyboard focus.
bool ListenBar::EscapeListener::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return bar.keyPressed (key);
}

void ListenBar::EscapeListener::attach()
{
    auto* next = bar.getTopLevelComponent();

    // Attaching twice to the same component is a no-op. If the bar now sits under another
    // top-level component, the listener leaves the old one before joining the new.
    if (next == top.getComponent())
        return;

    detach();
    top = next;
    top->addKeyListener (this);
}

void ListenBar::EscapeListener::detach()
{
    // top reads as null once its component has been destroyed, and then there is nothing left to
    // unregister from.
    if (top != nullptr)
        top->removeKeyListener (this);

    top = nullptr;
}

juce::MouseCursor ListenBar::getMouseCursor()
{
    if (hoverPart == 1 || hoverPart == 2 || hoverPart == 4)
        return juce::MouseCursor::PointingHandCursor;

    if (hoverPart != 3 || hoverX < 0.0f || reference == nullptr || duration() <= 0.0)
        return juce::MouseCursor::NormalCursor;

    // A running drag decides the cursor before the hit test does, so it stays the same when the
    // pointer runs ahead of the edge or region being moved.
    if (dragMode == 3)
        return juce::MouseCursor::DraggingHandCursor;

    if (dragMode == 2)
        return juce::MouseCursor::LeftRightResizeCursor;

    const auto hit = hitTestRegion (hoverX);

    if (hit.index < 0)
        return juce::MouseCursor::CrosshairCursor;

    return hit.part != 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::DraggingHandCursor;
}

//==================================================================================================
void ListenBar::toggleMatchLevel()
{
    // Starts from the stored view and changes one field, because setView takes the whole view and
    // the other settings have to survive.
    auto newView = viewStore.getView();
    newView.matchLevel = ! newView.matchLevel;
    viewStore.setView (newView);
    repaint();
}

void ListenBar::showLocateDialog()
{
    // juce::File expects an absolute path. Any other text gives an empty File: the dialog then
    // opens in the music folder and its title shows the path text as it stands.
    const auto path = listenState.audioPath;
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    const auto folder = file.getParentDirectory();
    const auto start = file != juce::File() && folder.isDirectory() ? folder
                                                                    : juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    const auto name = file != juce::File() ? file.getFileName() : path;

    juce::Component::SafePointer<ListenBar> self (this);
    fileChooser.run ("Locate " + name, start, audioFileWildcard(),
                     juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                     [self] (const juce::File& chosen)
                     {
                         // The bar may have been deleted by the time a file is chosen, hence the
                         // SafePointer. An empty or nonexistent choice leaves the source alone.
                         if (self != nullptr && chosen != juce::File() && chosen.existsAsFile())
                             self->listening.setSource (chosen);
                     });
}

//==================================================================================================
juce::PopupMenu ListenBar::buildRegionMenu (int index)
{
    juce::PopupMenu menu;

    if (! juce::isPositiveAndBelow (index, (int) regions.size()))
        return menu;

    // The menu is shown asynchronously and the list may change while it is open, so the actions
    // carry the region's id and look it up again. An index could by then point to another region.
    const auto region = regions[(size_t) index];
    const auto id = region.id;
    const auto span = ! region.isStartPoint();
    const auto playhead = listenState.positionSeconds;
    // The playhead is read once, while the menu is built. The time shown beside an item is
    // therefore the one its action applies, even if playback moves on; a negative position means
    // no playhead and disables these items.
    const auto at = juce::jmax (playhead, 0.0);
    const auto hasPlayhead = playhead >= 0.0;

    juce::Component::SafePointer<ListenBar> self (this);
    // Wraps an action so that it runs only if the bar still exists when the item is chosen.
    const auto withSelf = [self] (std::function<void (ListenBar&)> action)
    {
        return [self, action]
        {
            if (auto* bar = self.getComponent())
                action (*bar);
        };
    };

    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader (juce::String (index + 1) + separator + region.name);
    menu.addItem (juce::PopupMenu::Item (utf8 ("Rename\xe2\x80\xa6"))
                      .setID (renameItem)
                      .setAction (withSelf ([id] (ListenBar& bar) { bar.renameRegion (id); })));

    if (span)
    {
        menu.addItem (juce::PopupMenu::Item ("Loop at the end")
                          .setID (loopItem)
                          .setTicked (region.loop)
                          .setAction (withSelf ([id] (ListenBar& bar) { bar.toggleRegionLoop (id); })));
        menu.addItem (juce::PopupMenu::Item ("Use for the curve")
                          .setID (curveItem)
                          .setTicked (view.compareRegion && index == selectedRegionIndex())
                          .setAction (withSelf ([id] (ListenBar& bar) { bar.toggleRegionForCurve (id); })));
    }

    menu.addSeparator();

    juce::PopupMenu::Item toStart ("Set start to playhead");
    // Leaves more than one second of region. For a region from 10 to 20 s, the start can be set
    // while the playhead is below 19 s and the end while it is above 11 s. A start point only
    // needs a playhead.
    toStart.setID (startToPlayheadItem)
        .setEnabled (hasPlayhead && (! span || at < region.end - shortestRegion))
        .setAction (withSelf ([id, at] (ListenBar& bar) { bar.setRegionStartTo (id, at); }));
    toStart.shortcutKeyDescription = formatTime (at);
    menu.addItem (std::move (toStart));

    if (span)
    {
        juce::PopupMenu::Item toEnd ("Set end to playhead");
        toEnd.setID (endToPlayheadItem)
            .setEnabled (hasPlayhead && region.start + shortestRegion < at)
            .setAction (withSelf ([id, at] (ListenBar& bar) { bar.setRegionEndTo (id, at); }));
        toEnd.shortcutKeyDescription = formatTime (at);
        menu.addItem (std::move (toEnd));
    }

    menu.addSeparator();
    menu.addItem (juce::PopupMenu::Item (span ? "Delete region" : "Delete start point")
                      .setID (deleteItem)
                      .setAction (withSelf ([id] (ListenBar& bar) { bar.deleteRegion (id); })));
    return menu;
}

void ListenBar::showRegionMenu (int index, juce::Point<int> position)
{
    if (! juce::isPositiveAndBelow (index, (int) regions.size()))
        return;

    // The menu needs screen coordinates; a target of one pixel makes it open at the pointer.
    const auto screen = localPointToGlobal (position);
    buildRegionMenu (index).showMenuAsync (
        juce::PopupMenu::Options().withTargetScreenArea ({ screen.x, screen.y, 1, 1 }).withMinimumWidth (240).withStandardItemHeight (28));
}

juce::PopupMenu ListenBar::buildAddMenu()
{
    const auto playhead = listenState.positionSeconds;
    const auto at = juce::jmax (playhead, 0.0);

    juce::Component::SafePointer<ListenBar> self (this);
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    juce::PopupMenu::Item startPoint ("Start point at playhead");
    startPoint.setID (startPointItem)
        .setEnabled (playhead >= 0.0)
        .setAction (
            [self, at]
            {
                if (auto* bar = self.getComponent())
                    bar->addStartPointAt (at);
            });
    startPoint.shortcutKeyDescription = formatTime (at);
    menu.addItem (std::move (startPoint));

    juce::PopupMenu::Item fromPlayhead (utf8 ("Region from playhead\xe2\x80\xa6"));
    fromPlayhead.setID (regionFromPlayheadItem)
        .setEnabled (playhead >= 0.0)
        .setAction (
            [self, at]
            {
                if (auto* bar = self.getComponent())
                    bar->beginRegionAt (at);
            });
    fromPlayhead.shortcutKeyDescription = "then click the end";
    menu.addItem (std::move (fromPlayhead));

    menu.addSeparator();
    menu.addItem (juce::PopupMenu::Item ("Or click or drag on the waveform").setID (waveformNoteItem).setEnabled (false));
    return menu;
}

void ListenBar::showAddMenu()
{
    // chipBounds is relative to the bar, so the bar's screen position is added to place the menu
    // against the add chip.
    const auto chip = getScreenBounds().getPosition().toFloat() + chipBounds ((int) regions.size()).getPosition();
    const auto area = chipBounds ((int) regions.size()).withPosition (chip).toNearestInt();
    buildAddMenu().showMenuAsync (
        juce::PopupMenu::Options().withTargetScreenArea (area).withMinimumWidth (250).withStandardItemHeight (28));
}

void ListenBar::renameRegion (const juce::String& regionId)
{
    openRegionPopover (findRegion (regions, regionId), false);
}

void ListenBar::toggleRegionLoop (const juce::String& regionId)
{
    const auto index = findRegion (regions, regionId);

    if (index < 0)
        return;

    regions[(size_t) index].loop = ! regions[(size_t) index].loop;
    storeRegions();
}

void ListenBar::toggleRegionForCurve (const juce::String& regionId)
{
    const auto index = findRegion (regions, regionId);

    if (index < 0)
        return;

    // Choosing the item for the region already in use switches the restriction off and leaves the
    // selection as it is.
    if (view.compareRegion && index == selectedRegionIndex())
    {
        setRegionOnly (false);
        return;
    }

    // The region is selected before the restriction is turned on, so that it never applies to the
    // previously selected region.
    selectRegion (regionId);
    setRegionOnly (true);
}

void ListenBar::setRegionStartTo (const juce::String& regionId, double seconds)
{
    const auto index = findRegion (regions, regionId);

    if (index < 0)
        return;

    // No range check here: buildRegionMenu enables the item only for a time that suits this
    // region.
    regions[(size_t) index].start = seconds;
    storeRegions();
    selectRegion (regionId);
}

void ListenBar::setRegionEndTo (const juce::String& regionId, double seconds)
{
    const auto index = findRegion (regions, regionId);

    if (index < 0)
        return;

    regions[(size_t) index].end = seconds;
    storeRegions();
}

void ListenBar::deleteRegion (const juce::String& regionId)
{
    // Compared before the removal and the store, while the view still refers to the old selection.
    // Deleting a region that is not selected leaves the selection alone.
    const auto wasSelected = regionId == view.listenRegion;
    removeRegion (regions, regionId);
    storeRegions();

    if (wasSelected)
        selectRegion ({});
}

void ListenBar::addStartPointAt (double seconds)
{
    // The end of -1 stands where a region has its end time, since a start point has none.
    addRegion ({ {}, {}, seconds, -1.0, true }, true);
}

void ListenBar::beginRegionAt (double seconds)
{
    // Only marks the start. The next left click on the waveform completes the region in mouseDown,
    // and Escape drops it, for which the key listener is attached here.
    pendingRegionStart = seconds;
    escapeListener.attach();
    repaint();
}

} // namespace zizivedi
