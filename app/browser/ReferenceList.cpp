/*
 * Draws and runs a scrolling list of references, with a title, count, sort box, column labels and
 * drop hint around it. rebuild() turns the service's pending jobs and the library index into one
 * vector of rows; the inner Rows component paints that vector and finds the row under the mouse by
 * arithmetic on the same pitch, so there is no component per row. Changing the filter or the sort
 * order rebuilds at once, and a timer rebuilds while commits are pending so that progress moves.
 * Clicks and selectAdjacent() both go through setSelected(), which marks and scrolls, and then
 * report through onSelectionChanged.
 */
#include "app/browser/ReferenceList.h"

#include "app/WindowBackground.h"
#include "library/TextMarks.h"
#include "ui/common/CachedPanelImage.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <map>

namespace zizivedi::app
{

namespace
{
constexpr int rowPitch = 54;  // px from one row's top to the next
constexpr int rowHeight = 52; // px; the 2 px between rows hit nothing
constexpr int rowsTop = 6;    // px above the first row
constexpr int dragSlopPx = 6; // a press must move this far before it drags
constexpr int refreshHz = 10; // while analyses run

using marks::ellipsis;
using marks::emDash;
using marks::separator;

int rowTop (int index)
{
    return rowPitch * index + rowsTop;
}

/** The row's columns, each step taking at most what is left. */
struct Columns
{
    float swatchSlot = 0, nameX = 0, nameWidth = 0, loudnessX = 0, lengthX = 0;
};

// Hands out the width between two 16 px margins from a shrinking remainder, so that no column gets
// a negative width in a narrow list. The name comes last and gets what is left. At width 320 the
// remainder starts at 288 and ends at 130: nameX is 42, nameWidth 130, loudnessX 182 and lengthX
// 256.
Columns columnsFor (int width)
{
    Columns c;
    auto rest = juce::jmax (width - 32, 0);
    const auto take = [&rest] (int px)
    {
        const auto t = juce::jmin (rest, px);
        rest -= t;
        return t;
    };

    c.swatchSlot = (float) take (16);
    const auto gap = take (10);
    const auto length = take (48);
    const auto gapRight = take (10);
    const auto loudness = take (64);
    // The gap between name and loudness; it is only subtracted, as the name's width then ends 10
    // px short of loudnessX.
    take (10);
    c.nameX = 16.0f + c.swatchSlot + (float) gap;
    c.nameWidth = (float) rest;
    // The right-hand columns are placed back from the right margin, using the widths actually
    // granted rather than the nominal ones.
    c.lengthX = (float) (width - 16 - length);
    c.loudnessX = c.lengthX - (float) gapRight - (float) loudness;
    return c;
}

// The path lies on a 16 unit grid; paint() scales it by 0.6875 to get 11 px.
juce::Path waveformIcon()
{
    return juce::Drawable::parseSVGPath ("M2 8h1.5M5 5v6M8 2.5v11M11 5v6M14 8h-1");
}
} // namespace

//==================================================================================================

ReferenceList::Rows::Rows (ReferenceList& owner)
    : list (owner)
{
}

// Returns the index of the row at a point, or -1 for the side margins, the space above the first
// row, the gaps and the area below the last row. The sides match the 8 px inset of the highlight
// that paint() draws.
int ReferenceList::Rows::rowAt (juce::Point<int> position) const
{
    if (position.x <= 7 || position.x >= getWidth() - 8 || position.y < rowsTop)
        return -1;

    const auto index = (position.y - rowsTop) / rowPitch;

    // The division counts the 2 px gap to the row above it, so the lower edge is tested
    // separately: y = 59 gives index 0, but row 0 ends at 58, so it hits nothing, while y = 60
    // gives row 1.
    if (index >= (int) rows.size() || position.y >= rowTop (index) + rowHeight)
        return -1;

    return index;
}

void ReferenceList::Rows::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = rowAt (e.getPosition());

    // Moves within one row change nothing, so they cause no repaint.
    if (hit != hoverIndex)
    {
        hoverIndex = hit;
        repaint();
    }
}

void ReferenceList::Rows::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

void ReferenceList::Rows::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;
    const auto hit = rowAt (e.getPosition());

    // A new reference still being analysed has no id yet, and one being replaced has an id but is
    // analysing; neither can be selected by a click.
    if (hit < 0 || rows[(size_t) hit].id.isEmpty() || rows[(size_t) hit].isAnalysing())
        return;

    const auto id = rows[(size_t) hit].id; // the callbacks may rebuild the rows
    // The selection is set before the callbacks run, so they already find the new one in place; a
    // right click selects first and then opens the menu for that same row.
    list.setSelected (id);

    if (list.onSelectionChanged)
        list.onSelectionChanged (id);

    if (e.mods.isPopupMenu() && list.onRowMenu)
        list.onRowMenu (id, e.getScreenPosition());
}

void ReferenceList::Rows::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted || e.mods.isRightButtonDown() || e.getDistanceFromDragStart() < dragSlopPx)
        return;

    // The row is looked up where the button went down, not where the mouse is now, since the
    // pointer may have left that row by the time the slop distance is reached.
    const auto hit = rowAt (e.getMouseDownPosition());

    if (hit < 0 || rows[(size_t) hit].id.isEmpty())
        return;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    if (container == nullptr)
        return;

    // Set only once a container is found, and cleared by the next mouseDown, so one press starts
    // at most one drag.
    dragStarted = true;
    const auto& row = rows[(size_t) hit];
    // The prefix in front of the id is what lets a drop target tell a reference from other dragged
    // data. The last argument lets the drag reach other windows of this application.
    container->startDragging (juce::var (referenceDragPrefix + row.id), this, juce::ScaledImage (dragImage (row.name), 1.0), true);
}

void ReferenceList::Rows::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto hit = rowAt (e.getPosition());

    if (hit >= 0 && rows[(size_t) hit].id.isNotEmpty() && list.onRename)
        list.onRename (rows[(size_t) hit].id);
}

juce::String ReferenceList::Rows::getTooltip()
{
    // The regions are the ones recorded by paint(), in this component's coordinates, so they
    // scroll along with the rows.
    return findTip (tooltipRegions, getMouseXYRelative().toFloat());
}

juce::Image ReferenceList::Rows::dragImage (const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, 220, 30, true);
    juce::Graphics g (image);
    g.setColour (Palette::popup.withAlpha (0.92f));
    g.fillRoundedRectangle (0.0f, 0.0f, 220.0f, 30.0f, 8.0f);
    g.setColour (Palette::textPrimary);
    g.setFont (Fonts::get (12.0f, 600));
    g.drawText (name, juce::Rectangle<float> (12.0f, 0.0f, 200.0f, 30.0f), juce::Justification::centredLeft, true);
    return image;
}

void ReferenceList::Rows::paint (juce::Graphics& g)
{
    tooltipRegions.clear();
    const auto width = getWidth();
    const auto w = (float) width;
    const auto c = columnsFor (width);
    const auto clip = g.getClipBounds();
    // Parsed once and shared by later paints; each use transforms a copy, because applyTransform
    // changes the path in place.
    static const auto waveform = waveformIcon();

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const auto topPx = rowTop ((int) i);

        // Rows outside the clip are skipped, which keeps scrolling and progress updates cheap in a
        // long list.
        if (topPx > clip.getBottom() || topPx + rowHeight < clip.getY())
            continue;

        const auto top = (float) topPx;
        const auto selected = row.id.isNotEmpty() && row.id == list.selectedId;

        if (selected)
        {
            g.setColour (Palette::accent.withAlpha (0.18f));
            g.fillRoundedRectangle (8.0f, top, w - 16.0f, 52.0f, 9.0f);
            g.setColour (Palette::accentLight.withAlpha (0.45f));
            g.drawRoundedRectangle (8.5f, top + 0.5f, juce::jmax (w - 17.0f, 0.0f), 51.0f, 9.0f, 1.0f);
        }
        else if ((int) i == hoverIndex && ! row.isAnalysing())
        {
            g.setColour (juce::Colours::white.withAlpha (0.03f));
            g.fillRoundedRectangle (8.0f, top, w - 16.0f, 52.0f, 9.0f);
        }

        g.setColour (colourFromHex (row.colour));
        g.fillEllipse (16.0f + c.swatchSlot / 2.0f - 5.5f, top + 26.0f - 5.5f, 11.0f, 11.0f);

        g.setFont (Fonts::get (12.0f, 600));
        g.setColour (Palette::textSecondary);
        // A new reference has no measured loudness yet and shows a dash; an entry being replaced
        // keeps showing its stored value until the new one arrives.
        const auto loudness = row.id.isEmpty() && row.isAnalysing() ? emDash : formatLevel (row.loudness, 1, false);
        g.drawText (loudness, juce::Rectangle<float> (c.loudnessX, top, 64.0f, 52.0f), juce::Justification::centredRight, false);

        if (row.duration > 0.0)
        {
            g.setColour (Palette::textMuted);
            g.drawText (formatDuration (row.duration), juce::Rectangle<float> (c.lengthX, top, 48.0f, 52.0f),
                        juce::Justification::centredRight, false);
        }

        g.setColour (Palette::textPrimary);
        g.setFont (Fonts::get (12.5f, 600));
        drawTextWithTooltip (tooltipRegions, g, row.name, { c.nameX, (float) (rowPitch * (int) i + 15), c.nameWidth, 18.0f },
                             juce::Justification::centredLeft);

        const juce::Rectangle<float> line (c.nameX, (float) (rowPitch * (int) i + 33), c.nameWidth, 15.0f);
        g.setFont (Fonts::get (10.5f, 500));

        if (row.isAnalysing())
        {
            g.setColour (Palette::accentLight);
            g.drawText (progressText (row.progress), line, juce::Justification::centredLeft, true);

            // The bar runs from the name column to the right margin, beneath the loudness and
            // length columns, in the last pixels of the row.
            const juce::Rectangle<float> track (c.nameX, top + 46.0f, juce::jmax (w - 16.0f - c.nameX, 0.0f), 2.0f);
            g.setColour (juce::Colours::white.withAlpha (0.07f));
            g.fillRoundedRectangle (track, 1.0f);
            g.setColour (Palette::accentLight);
            g.fillRoundedRectangle (track.withWidth (track.getWidth() * (float) juce::jlimit (0.0, 1.0, row.progress)), 1.0f);
            // The progress text and bar take the place of the source icon and subtitle, so the
            // rest of the row is left out.
            continue;
        }

        // The icon is centred in a slot of up to 12 px, and the subtitle follows after up to 4 px
        // more; both shrink to nothing when the name column has no width.
        const auto slot = juce::jmin (line.getWidth(), 12.0f);
        const juce::Rectangle<float> icon (line.getX() + (slot - 11.0f) / 2.0f, line.getY() + 2.0f, 11.0f, 11.0f);
        g.setColour (Palette::textMuted);

        if (row.isCapture)
        {
            g.drawEllipse (icon.withSizeKeepingCentre (7.5625f, 7.5625f), 1.1f);
            g.fillEllipse (icon.withSizeKeepingCentre (2.8875f, 2.8875f));
        }
        else
        {
            juce::Path p (waveform);
            p.applyTransform (juce::AffineTransform::scale (0.6875f).translated (icon.getX(), icon.getY()));
            g.strokePath (p, juce::PathStrokeType (1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        const auto rest = line.getWidth() - slot;
        const auto text = line.withTrimmedLeft (slot + juce::jmin (rest, 4.0f));
        g.drawText (row.subtitle, text, juce::Justification::centredLeft, true);
    }
}

//==================================================================================================

ReferenceList::ReferenceList (LibraryService& libraryService)
    : service (libraryService)
    , cache (CachedPanelImage::attach (*this)) // drawn again only where rows change
    , rows (std::make_unique<Rows> (*this))
{
    setOpaque (true);
    // The background is kept as an image, so anything it draws must not depend on the rows, the
    // title or the count; those belong in paint().
    cache.setBackground ([this] (juce::Graphics& g) { paintBackground (g); });
    // Item ids start at 1 because a combo box uses 0 for no selection; the handler below subtracts
    // 1 again and clamps, so no selection counts as the first order.
    for (int order = 0; order < 4; ++order)
        sortBox.addItem (sortOrderLabel (order), order + 1);

    sortBox.setSelectedId (1, juce::dontSendNotification);
    sortBox.setColour (juce::ComboBox::textColourId, Palette::textSecondary);
    sortBox.onChange = [this]
    {
        sortOrder = (SortOrder) juce::jlimit (0, 3, sortBox.getSelectedId() - 1);
        rebuild();
    };
    addAndMakeVisible (sortBox);

    // The viewport does not own the rows component; the unique_ptr does, which is why the
    // destructor detaches it before the members go.
    viewport.setViewedComponent (rows.get(), false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    addAndMakeVisible (viewport);
}

ReferenceList::~ReferenceList()
{
    stopTimer();
    viewport.setViewedComponent (nullptr, false);
}

void ReferenceList::setFilter (const juce::String& newCollectionId, const juce::String& newSearchText)
{
    collectionId = newCollectionId;
    searchText = newSearchText;
    rebuild();
}

// Rebuilds the visible rows from scratch: additions in progress first, then the library's entries,
// filtered and sorted. It is also what starts and stops the refresh timer, so it has to run once
// after a commit begins for progress to appear.
void ReferenceList::rebuild()
{
    const auto now = juce::Time::getCurrentTime();
    std::map<juce::String, double> replacing;
    std::vector<Row> newRows;

    for (const auto jobId : service.pendingCommits())
    {
        const auto job = service.jobInfo (jobId);

        if (! job.has_value())
            continue;

        // A job that replaces an existing reference gets no row of its own; its progress is
        // remembered by id and put on that entry's row further down.
        if (job->commit.replaceId.isNotEmpty())
        {
            replacing[job->commit.replaceId] = job->progress;
            continue;
        }

        // A search text takes precedence over the collection, so a search looks at pending
        // additions whatever collection is chosen.
        const auto shown = searchText.isNotEmpty()
                               ? job->commit.title.containsIgnoreCase (searchText)
                               : (collectionId == collectionAll || collectionId == collectionRecent || collectionId == job->commit.folder);
        if (! shown)
            continue;

        Row row;
        row.progress = job->progress;
        // The id stays empty, which is how the mouse handlers, paint() and visibleIds() recognise
        // a row that is not in the library yet.
        row.name = job->commit.title.isNotEmpty() ? job->commit.title : job->name;
        row.colour = job->commit.colour;
        // Without a curve the length is unknown, and paint() leaves out a length of 0.
        row.duration = job->curve != nullptr ? job->curve->durationSeconds : 0.0;
        newRows.push_back (std::move (row));
    }

    const auto& library = service.getLibrary();
    const auto& entries = library.entries;
    const auto today = localDateOf (now);

    // The keys and each entry's row are worked out again only when the index or the day changed.
    // The rows' texts are copies of their own, made one after the other, so that a rebuild that
    // copies them in any order reads a compact block instead of the whole index.
    if (library.indexGeneration() != keyedGeneration || ! keys.fits (entries))
    {
        keys = entryKeys (entries);
        keyedGeneration = library.indexGeneration();
        // Emptying the rows makes the size test below fail, so they are rebuilt along with the
        // keys.
        entryRows.clear();
    }

    // The day matters because the subtitles hold date labels worked out relative to today; a list
    // left open past midnight gets new ones at its next rebuild.
    if (entryRows.size() != entries.size() || ! (entryRowsDay == today))
    {
        // Copying a juce::String normally shares its buffer; building one from the character
        // pointer allocates a new one.
        const auto ownCopy = [] (const juce::String& text) { return juce::String (text.getCharPointer()); };
        entryRows.clear();
        entryRows.reserve (entries.size());

        for (const auto& entry : entries)
        {
            Row row;
            row.id = ownCopy (entry.id);
            row.name = ownCopy (entry.name);
            row.colour = ownCopy (entry.colour);
            row.subtitle = sourceLabel (entry) + separator + (entry.folder.isEmpty() ? juce::String ("Top level") : entry.folder);

            if (const auto added = dateLabels (entry, today); added.isNotEmpty())
                row.subtitle << separator << added;

            row.loudness = entry.integrated;
            row.duration = entry.durationSeconds;
            row.isCapture = isCaptureEntry (entry);
            entryRows.push_back (std::move (row));
        }

        entryRowsDay = today;
    }

    const auto shown = sortedEntries (entries, collectionId, searchText, sortOrder, now, keys);
    newRows.reserve (newRows.size() + shown.size());

    for (const auto index : shown)
    {
        // entryRows runs parallel to entries, so an index from the sort fits both. The progress
        // goes on the copy only, leaving the cached row unchanged for when the job is over.
        newRows.push_back (entryRows[index]);

        if (! replacing.empty())
            if (const auto found = replacing.find (entries[index].id); found != replacing.end())
                newRows.back().progress = found->second;
    }

    rowCount = (int) newRows.size();
    rows->rows = std::move (newRows);
    // Called directly because the number of rows changes the content height even when this
    // component keeps its size; it reads the row vector, so the new rows must be in place first.
    resized();
    rows->repaint();
    repaint();

    // A timer that is already running is left alone, as restarting it would begin its interval
    // anew on each rebuild.
    if (service.pendingCommits().empty())
        stopTimer();
    else if (! isTimerRunning())
        startTimerHz (refreshHz);
}

void ReferenceList::timerCallback()
{
    rebuild();
}

// Marks the row and scrolls just far enough to show it. It does not call onSelectionChanged;
// callers that act for the user do that themselves. An id that is filtered out is still kept as
// the selection.
void ReferenceList::setSelected (const juce::String& id)
{
    selectedId = id;
    rows->repaint();

    for (size_t i = 0; i < rows->rows.size(); ++i)
    {
        if (rows->rows[i].id != id)
            continue;

        const auto top = rowPitch * (int) i;
        const auto v = viewport.getViewPositionY();
        const auto h = viewport.getViewHeight();

        // Both directions leave 6 px beyond the row. For row 6 in a 300 px view at 0, the row
        // spans 330 to 382, so the view moves to 324 + 6 + 52 + 6 - 300 = 88 and ends at 388.
        if (top + rowsTop < v)
            viewport.setViewPosition (0, top);
        else if (top + rowsTop + rowHeight > v + h)
            viewport.setViewPosition (0, top + rowsTop + rowHeight + rowsTop - h);
    }
}

juce::StringArray ReferenceList::visibleIds() const
{
    juce::StringArray ids;

    for (const auto& row : rows->rows)
        if (row.id.isNotEmpty() && ! row.isAnalysing())
            ids.add (row.id);

    return ids;
}

// Moves the selection through the selectable rows in displayed order, stopping at the ends instead
// of wrapping round.
void ReferenceList::selectAdjacent (int step)
{
    const auto ids = visibleIds();

    if (ids.isEmpty())
        return;

    auto k = ids.indexOf (selectedId);
    const auto last = ids.size() - 1;

    // When the selection is not among the visible rows, a step down starts at the first and a step
    // up at the last.
    if (k < 0)
        k = step > 0 ? 0 : last;
    else
        k = juce::jlimit (0, last, k + step);

    const auto id = ids[k];
    setSelected (id);

    if (onSelectionChanged)
        onSelectionChanged (id);
}

//==================================================================================================

juce::String ReferenceList::titleText() const
{
    return searchText.isNotEmpty() ? juce::String ("Search results") : collectionLabel (collectionId);
}

juce::String ReferenceList::countText() const
{
    // Counts the rows shown, including additions still being analysed.
    return juce::String (rowCount) + (rowCount == 1 ? " reference" : " references");
}

juce::String ReferenceList::emptyText() const
{
    if (searchText.isNotEmpty())
        return "No reference matches \"" + searchText + "\".";

    if (collectionId == collectionCaptured)
        return "Nothing captured yet. Use Capture to record a track playing in another app.";

    return "No references here yet.";
}

juce::String ReferenceList::progressText (double progress)
{
    // Takes a fraction: 0.426 reads as 43%.
    return "Analyzing" + ellipsis + " " + juce::String (juce::roundToInt (progress * 100.0)) + "%";
}

void ReferenceList::resized()
{
    auto area = getLocalBounds();
    const auto x = area.getX();
    const auto w = area.getWidth();

    // Heading, column labels and hint are cut off first, each limited to the height still left,
    // and the viewport gets the remainder, which may be nothing in a very low window.
    const auto heading = area.removeFromTop (juce::jmin (area.getHeight(), 48));
    headingArea = { x + 16, heading.getY() + 6, juce::jmax (w - 32, 0), juce::jmax (heading.getHeight() - 6, 0) };
    sortBox.setBounds (headingArea.withLeft (headingArea.getRight() - juce::jmin (headingArea.getWidth(), 150))
                           .withSizeKeepingCentre (juce::jmin (headingArea.getWidth(), 150), 26));

    columnHeaderArea = area.removeFromTop (juce::jmin (area.getHeight(), 24));

    const auto hint = area.removeFromBottom (juce::jmin (area.getHeight(), 54));
    dropHintArea = { x + 16, hint.getY() + 8, juce::jmax (w - 32, 0), juce::jmax (hint.getHeight() - 22, 0) };

    viewport.setBounds (area);
    // The content is at least as tall as the viewport. Three rows need 54 * 3 + 12 = 174 px; the
    // last one ends at 166, leaving 8 px below it.
    rows->setSize (viewport.getMaximumVisibleWidth(), juce::jmax (viewport.getHeight(), rowPitch * (int) rows->rows.size() + 12));
}

/** The window's gradient with the edges, the column labels and the drop hint: what stays as rows change. */
void ReferenceList::paintBackground (juce::Graphics& g)
{
    fillWindowBackgroundBehind (g, *this);
    g.setColour (Palette::hairline);
    g.fillRect (getWidth() - 1, 0, 1, getHeight());

    // Drops 50 px on the left and 16 px on the right, then cuts the labels off from the right.
    // INTEGRATED gets 74 px, the 64 px loudness column plus the 10 px gap beside it.
    auto header = columnHeaderArea.withX (columnHeaderArea.getX() + 50).withWidth (juce::jmax (columnHeaderArea.getWidth() - 66, 0));
    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (10.0f, 700, 0.08f));
    g.drawText ("LENGTH", header.removeFromRight (juce::jmin (header.getWidth(), 48)), juce::Justification::centredRight, false);
    header.removeFromRight (juce::jmin (header.getWidth(), 10));
    g.drawText ("INTEGRATED", header.removeFromRight (juce::jmin (header.getWidth(), 74)), juce::Justification::centredRight, false);
    g.drawText ("NAME", header, juce::Justification::centredLeft, false);
    g.setColour (Palette::hairline);
    g.fillRect (columnHeaderArea.getX(), columnHeaderArea.getBottom() - 1, columnHeaderArea.getWidth(), 1);

    const auto hint = dropHintArea.toFloat();
    juce::Path outline;
    outline.addRoundedRectangle (hint, 10.0f);
    g.setColour (juce::Colours::white.withAlpha (0.14f));
    juce::Path dashed;
    const float dashes[] = { 4.0f, 3.0f };
    // The dashed stroke comes back as an outline of the dashes, 4 px on and 3 px off, so it is
    // filled rather than stroked.
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.fillPath (dashed);
    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (11.5f, 500));
    g.drawText ("Drop an audio file here to add it as a reference", dropHintArea, juce::Justification::centred, true);
}

void ReferenceList::paint (juce::Graphics& g)
{
    // The component is declared opaque, so when no cached background lies underneath, it has to be
    // painted here first.
    if (! cache.isPaintingOverBackground())
        paintBackground (g);

    const auto title = titleText();
    const auto titleFont = Fonts::get (15.0f, 700);
    auto heading = headingArea;
    // The title takes its own text width plus 4 px of slack, and the count follows in what is left
    // of the heading.
    const auto titleBox = heading.removeFromLeft (juce::jmin (heading.getWidth(), (int) (textWidth (titleFont, title) + 4.0f)));
    g.setColour (Palette::textPrimary);
    g.setFont (titleFont);
    g.drawText (title, titleBox, juce::Justification::centredLeft, true);

    heading.removeFromLeft (juce::jmin (heading.getWidth(), 8));
    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (11.0f, 500));
    g.drawText (countText(), heading, juce::Justification::centredLeft, true);

    if (rowCount == 0)
    {
        const auto v = viewport.getBounds();
        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (12.0f, 500));
        g.drawFittedText (emptyText(), { v.getX() + 30, v.getY() + 40, juce::jmax (v.getWidth() - 60, 0), 60 },
                          juce::Justification::centred, 3);
    }
}

} // namespace zizivedi::app
