/*
 * Draws the rows held in the panel's list and turns the mouse on them into selection, folder
 * toggling, menus and drags. Content only forwards its events to the panel, and paintRows reads
 * the active reference, the view and the library afresh on each paint before handing each visible
 * row to the painter for its kind. Painting also fills tipZones, which the tooltip lookup reads
 * later. A press sets pressedIndex and clears dragStarted, a drag may set dragStarted, and the
 * release acts as a click only if it did not.
 */
#include "ui/compare/ReferencesPanel.h"

#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

namespace zizivedi
{

namespace
{
constexpr float cornerRadius = 6.0f;
// How long a highlight takes to fade, in milliseconds; highlightMix is its strongest share of the
// accent colour.
constexpr double highlightMs = 1600.0;
constexpr float highlightMix = 0.35f;

juce::Path parsedPath (const char* svg)
{
    return juce::Drawable::parseSVGPath (svg);
}

// The half-pixel shift puts a one-pixel outline on pixel centres, so it is drawn sharp: a row at x
// 10 with width 100 gives 10.5 to 109.5. An empty row gets width 0, never a negative one.
juce::Rectangle<float> inset (const ReferencesPanel::Row& row)
{
    return { (float) row.x + 0.5f, (float) row.y + 0.5f, (float) juce::jmax (0, row.width - 1), (float) juce::jmax (0, row.height - 1) };
}

// The right and bottom edges are left out, so two touching rows are never both hovered: a row at y
// 0 with height 40 holds 39.5 but not 40.
bool rowContains (const ReferencesPanel::Row& row, juce::Point<float> p)
{
    return p.x >= (float) row.x && p.y >= (float) row.y && p.x < (float) (row.x + row.width) && p.y < (float) (row.y + row.height);
}

/** Where the swatch's 14 px box and the text of a reference or pending row go. */
struct RowLayout
{
    // rest is the width from textX to the inner right edge; in a reference row it still includes
    // the menu dots.
    float swatchX = 0, swatchY = 0, textX = 0, rest = 0;
    int innerWidth = 0;
    int swatchWidth = 0;
};

// The row keeps 8 pixels free on each side, and each part takes at most what is left, so narrow
// rows shrink to zero widths instead of negative ones. A row at x 0, 200 wide and 40 high gives
// innerWidth 184, swatchX 9, swatchY 13, textX 32 and rest 160; at a width of 30 the swatch gets
// 14 and the text nothing.
RowLayout layoutRow (const ReferencesPanel::Row& row)
{
    RowLayout l;
    l.innerWidth = juce::jmax (0, row.width - 16);
    l.swatchWidth = juce::jmin (l.innerWidth, 16);
    l.swatchX = (float) row.x + 8.0f + (float) (l.swatchWidth - 14) / 2.0f;
    l.swatchY = (float) row.y + (float) (juce::jmax (0, row.height) - 14) / 2.0f;
    const auto gap = juce::jmin (l.innerWidth - l.swatchWidth, 8);
    l.textX = (float) (row.x + 8 + l.swatchWidth + gap);
    l.rest = (float) (l.innerWidth - l.swatchWidth - gap);
    return l;
}
} // namespace

//==================================================================================================

void ReferencesPanel::Content::paint (juce::Graphics& g)
{
    panel.paintRows (g);
}
void ReferencesPanel::Content::mouseMove (const juce::MouseEvent&)
{
    // Hover is not stored anywhere; it is worked out from the mouse position while painting, so a
    // move has to trigger a repaint to show.
    repaint();
}
void ReferencesPanel::Content::mouseExit (const juce::MouseEvent&)
{
    // Without this the last hovered row would stay lit after the pointer has left.
    repaint();
}
void ReferencesPanel::Content::mouseDown (const juce::MouseEvent& e)
{
    panel.rowMouseDown (e);
}
void ReferencesPanel::Content::mouseDrag (const juce::MouseEvent& e)
{
    panel.startRowDrag (e);
}
void ReferencesPanel::Content::mouseUp (const juce::MouseEvent& e)
{
    panel.handleRowClick (e);
}

juce::String ReferencesPanel::Content::getTooltip()
{
    // The zones come from the latest paint and are in content coordinates, like the mouse position
    // passed here.
    return findTip (panel.tipZones, getMouseXYRelative().toFloat());
}

//==================================================================================================

const ReferencesPanel::Row* ReferencesPanel::rowAt (juce::Point<int> contentPosition) const
{
    // Returns a pointer into rows, which is good only until the rows are rebuilt; null means a gap
    // between rows or a point outside them.
    for (auto& row : rows)
        if (row.bounds().contains (contentPosition))
            return &row;

    return nullptr;
}

void ReferencesPanel::paintRows (juce::Graphics& g)
{
    const auto selectedId = choice.getReferenceId();
    const auto mouse = content.getMouseXYRelative().toFloat();
    const auto view = viewStore.getView();
    const auto& entries = service.getLibrary().entries;
    // Each paint appends its zones again, so without clearing they would pile up and old texts
    // would answer for rows that have moved.
    tipZones.clear();

    if (view.referencesCollapsed)
    {
        for (auto& row : rows)
        {
            const auto* entry = entryAt (row.entryIndex);

            if (entry == nullptr)
                continue;

            const auto colour = parseReferenceColour (entry->colour);
            const auto active = entry->id == selectedId;
            const auto r = row.bounds().toFloat();
            g.setColour (colour);

            // The active dot is filled and its initials take the popup colour to stand out on it;
            // the others are a ring with initials in the ring's colour.
            if (active)
                g.fillEllipse (r);

            // The 2-pixel line is centred on the ellipse, so moving that in by 1 keeps the ring
            // inside the row: a 28-pixel dot is drawn from 1 to 27 and its line covers 0 to 28.
            g.drawEllipse (r.getX() + 1.0f, r.getY() + 1.0f, juce::jmax (0.0f, r.getWidth() - 2.0f),
                           juce::jmax (0.0f, r.getHeight() - 2.0f), 2.0f);
            g.setColour (active ? Palette::popup : colour);
            g.setFont (Fonts::get (11.0f, 700, 0.0f));
            g.drawText (referenceInitials (entry->name), r, juce::Justification::centred, false);

            if (row.width > 0 && row.height > 0 && entry->name.isNotEmpty())
                tipZones.push_back ({ r, entry->name });
        }

        return;
    }

    g.setColour (Palette::hairline);

    // Drawn before the rows so that the rows lie on top of the guides.
    for (auto& guide : guides)
        g.fillRect (guide);

    const auto clip = g.getClipBounds();

    for (auto& row : rows)
    {
        if (! clip.intersects (row.bounds())) // a long list paints only what the viewport shows
            continue;

        switch (row.kind)
        {
            case RowKind::folderHeader:
                paintFolderHeader (g, row, mouse, view, selectedId);
                break;
            case RowKind::reference:
                // paintReferenceRow dereferences its entry without a test, so a stale index has to
                // stop here: with five entries, 0 to 4 pass while -1 and 5 are skipped.
                if (juce::isPositiveAndBelow (row.entryIndex, (int) entries.size()))
                    paintReferenceRow (g, row, mouse, selectedId);
                break;
            case RowKind::pendingAnalysis:
                paintPendingRow (g, row);
                break;
            case RowKind::missingReference:
                paintMissingRow (g, row);
                break;
        }
    }
}

void ReferencesPanel::paintFolderHeader (juce::Graphics& g, const Row& row, juce::Point<float> mouse, const View& view,
                                         const juce::String& selectedId)
{
    const auto open = view.openFolders.contains (row.folder);
    int count = 0;
    bool holdsActive = false;

    // Counts by walking the whole library for each header painted; the same pass finds out whether
    // the active reference is hidden in this folder.
    for (auto& entry : service.getLibrary().entries)
        if (entry.folder == row.folder)
        {
            ++count;
            holdsActive = holdsActive || entry.id == selectedId;
        }

    const auto r = row.bounds().toFloat();
    const auto hover = rowContains (row, mouse);
    const auto x = (float) row.x, y = (float) row.y, h = (float) row.height;

    // dropFolderAt returns an entry's folder for a reference row, so dragging over any reference
    // inside a folder lights that folder's header as well.
    if (dropFolder.has_value() && *dropFolder == row.folder)
    {
        g.setColour (Palette::accent.withAlpha (0.25f));
        g.fillRect (r);
    }

    const juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    auto chevron = parsedPath ("M6 3.5 10.5 8 6 12.5");

    // The arrow points right and a quarter turn about (8, 8), the middle of its 16-unit box, makes
    // it point down. It has to be turned before the scaling below, because that centre is in
    // unscaled units.
    if (open)
        chevron.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, 8.0f, 8.0f));

    // The width is handed out from the left and each part takes at most what remains. A header 200
    // wide at x 0 gives 18 to the chevron, 4 to a gap, 16 to the icon and 6 to a gap, so the name
    // starts at 44 with 156 left. The count then takes the last 20, from 180 to 200, and the name
    // keeps 136.
    auto remaining = (float) row.width;
    const auto chevronWidth = juce::jmin (remaining, 18.0f);
    // Scaling by 0.75 turns the 16-unit box into 12 pixels, hence the 12 in the centring; the icon
    // below does the same with 0.875 and 14.
    chevron.applyTransform (juce::AffineTransform::scale (0.75f).translated ((chevronWidth - 12.0f) / 2.0f + x, (h - 12.0f) / 2.0f + y));
    g.setColour (hover ? Palette::textPrimary : Palette::textMuted);
    g.strokePath (chevron, stroke);
    remaining -= chevronWidth;

    auto gap = juce::jmin (remaining, 4.0f);
    remaining -= gap;
    const auto iconX = x + chevronWidth + gap;
    const auto iconWidth = juce::jmin (remaining, 16.0f);
    remaining -= iconWidth;
    auto icon = parsedPath ("M1.8 4.2c0-.7.5-1.2 1.2-1.2h3l1.5 1.6h5.5c.7 0 1.2.5 1.2 1.2v6.2c0 .7-.5 1.2-1.2 1.2H3c-.7 "
                            "0-1.2-.5-1.2-1.2z");
    icon.applyTransform (juce::AffineTransform::scale (0.875f).translated ((iconWidth - 14.0f) / 2.0f + iconX, (h - 14.0f) / 2.0f + y));
    g.setColour (Palette::textMuted);
    g.strokePath (icon, juce::PathStrokeType (1.225f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    gap = juce::jmin (remaining, 6.0f);
    remaining -= gap;
    const auto nameX = iconX + iconWidth + gap;

    const auto countWidth = juce::jmin (remaining, 20.0f);
    remaining -= countWidth;
    g.setFont (Fonts::get (10.5f, 500, 0.0f));
    g.drawText (juce::String (count), juce::Rectangle<float> (nameX + remaining, y, countWidth, h), juce::Justification::centredRight,
                false);

    // Only a closed folder needs the dot, since an open one shows the active row itself. It takes
    // 12 more pixels from the name, so it must come before the name is drawn.
    if (! open && holdsActive)
    {
        const auto dotWidth = juce::jmin (remaining, 12.0f);
        remaining -= dotWidth;
        g.setColour (Palette::accentLight);
        g.fillEllipse (juce::Rectangle<float> (nameX + remaining, y, dotWidth, h).withSizeKeepingCentre (6.0f, 6.0f));
    }

    g.setColour (Palette::textPrimary);
    g.setFont (Fonts::get (12.0f, 600, 0.0f));
    drawTextWithTooltip (tipZones, g, row.folder, { nameX, y, remaining, h }, juce::Justification::centredLeft);
}

void ReferencesPanel::paintReferenceRow (juce::Graphics& g, const Row& row, juce::Point<float> mouse, const juce::String& selectedId)
{
    const auto& entry = *entryAt (row.entryIndex);
    const auto colour = parseReferenceColour (entry.colour);
    const auto active = entry.id == selectedId;
    // The keyboard cursor shows only while the panel itself has the focus; focus in a child
    // component does not count.
    const auto focused = row.entryIndex == cursorIndex && hasKeyboardFocus (false);
    const auto hover = rowContains (row, mouse);
    const auto ri = inset (row);
    const auto x = (float) row.x, y = (float) row.y, h = (float) row.height;

    auto background = hover ? Palette::field.brighter (0.06f) : Palette::field;

    if (auto highlight = highlightUntil.find (entry.id); highlight != highlightUntil.end())
    {
        // highlightUntil holds the end time, so the mix shrinks as that time nears: with 800 of
        // the 1600 ms left it is 0.5 * 0.35 = 0.175. The limits keep it at 0 once the time has
        // passed, even if the map entry is still there.
        const auto p = juce::jlimit (0.0f, highlightMix,
                                     (float) ((highlight->second - juce::Time::getMillisecondCounterHiRes()) / highlightMs) * highlightMix);
        background = background.interpolatedWith (Palette::accentLight, p);
    }

    g.setColour (background);
    g.fillRoundedRectangle (ri, cornerRadius);

    // The active colour wins over the focus colour, so the cursor on the active row has no outline
    // of its own.
    if (active)
        g.setColour (colour);
    else if (focused)
        g.setColour (Palette::accentLight.withAlpha (0.6f));
    else
        g.setColour (Palette::hairline);

    g.drawRoundedRectangle (ri, cornerRadius, active ? 1.5f : 1.0f);

    const auto l = layoutRow (row);
    // Half of the 1.5-pixel line lies outside the ellipse, so an inset of 0.75 makes the drawn
    // ring fill the 14-pixel box exactly.
    const juce::Rectangle<float> swatch (l.swatchX + 0.75f, l.swatchY + 0.75f, 12.5f, 12.5f);
    g.setColour (colour);
    g.drawEllipse (swatch, 1.5f);

    if (active)
    {
        g.fillEllipse (swatch);
        g.setColour (Palette::popup);
        g.fillEllipse (l.swatchX + 4.0f, l.swatchY + 4.0f, 6.0f, 6.0f);
    }

    const auto menuWidth = juce::jmin (l.rest, 20.0f);
    // Comes to the row's right edge minus 28, the 8-pixel margin plus the 20 of the menu area.
    // handleRowClick uses the same 28 for its hit test, so the two must change together; for a row
    // 200 wide at x 0 both give 172.
    const auto menuX = l.textX + l.rest - menuWidth;
    const auto rowHeight = (float) juce::jmax (0, row.height);
    const auto inRowHeight = mouse.y >= y && mouse.y < y + h;
    const auto inMenu = inRowHeight && mouse.x >= menuX && mouse.x < x + 8.0f + (float) l.innerWidth;

    if (inMenu)
    {
        g.setColour (Palette::popup);
        g.fillRoundedRectangle ((menuWidth - 20.0f) / 2.0f + menuX, (rowHeight - 22.0f) / 2.0f + y, 20.0f, 22.0f, cornerRadius);
    }

    g.setColour (inMenu ? Palette::textPrimary : Palette::textMuted);

    // Three dots 4.5 pixels apart around the middle of the menu area: with menuX 172 their centres
    // are at 177.5, 182 and 186.5.
    for (int k = -1; k <= 1; ++k)
        g.fillEllipse (menuX + menuWidth / 2.0f + (float) k * 4.5f - 1.25f, y + rowHeight / 2.0f - 1.25f, 2.5f, 2.5f);

    // Leaves out the menu area and a gap of up to 4 pixels, so long names are cut before the dots:
    // a rest of 160 gives 136.
    const auto textWidth = l.rest - menuWidth - juce::jmin (l.rest - menuWidth, 4.0f);
    g.setColour (active ? Palette::textPrimary : Palette::textSecondary);
    g.setFont (Fonts::get (12.0f, 500, 0.0f));
    drawTextWithTooltip (tipZones, g, entry.name, { l.textX, y + 3.0f, textWidth, (float) (row.height / 2) },
                         juce::Justification::bottomLeft);

    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (10.0f, 500, 0.0f));
    // The lower line gets the height less the integer half, so no pixel of an odd height is lost:
    // 41 splits into 20 and 21.
    g.drawText (referenceDetails (entry.integrated, entry.durationSeconds),
                juce::Rectangle<float> (l.textX, y + (float) (row.height / 2) + 1.0f, textWidth, (float) (row.height - row.height / 2)),
                juce::Justification::topLeft, true);
}

void ReferencesPanel::paintPendingRow (juce::Graphics& g, const Row& row)
{
    const auto job = service.jobInfo (row.jobId);

    // The service may no longer know the job while its row is still in the list; nothing is drawn
    // then.
    if (! job.has_value())
        return;

    const auto ri = inset (row);
    const auto y = (float) row.y;
    g.setColour (Palette::field);
    g.fillRoundedRectangle (ri, cornerRadius);
    g.setColour (Palette::hairline);
    g.drawRoundedRectangle (ri, cornerRadius, 1.0f);

    const auto l = layoutRow (row);
    juce::Path ring, dashed;
    ring.addEllipse (l.swatchX + 0.75f, l.swatchY + 0.75f, 12.5f, 12.5f);
    const float dashes[] = { 3.0f, 2.5f };
    // The dashed stroke comes back as an outline, which is why it is filled below and not stroked.
    juce::PathStrokeType (1.5f).createDashedStroke (dashed, ring, dashes, 2);
    // spinnerPhase counts in whole turns, so 0.25 is a quarter turn; the centre is the middle of
    // the 14-pixel swatch box.
    dashed.applyTransform (
        juce::AffineTransform::rotation (spinnerPhase * juce::MathConstants<float>::twoPi, l.swatchX + 7.0f, l.swatchY + 7.0f));
    g.setColour (parseReferenceColour (job->commit.colour));
    g.fillPath (dashed);

    const auto textWidth = l.rest;
    g.setColour (Palette::textSecondary);
    g.setFont (Fonts::get (12.0f, 500, 0.0f));
    drawTextWithTooltip (tipZones, g, job->name, { l.textX, y + 3.0f, textWidth, (float) (row.height / 2) },
                         juce::Justification::bottomLeft);

    g.setColour (Palette::accentLight);
    g.setFont (Fonts::get (10.0f, 500, 0.0f));
    g.drawText (juce::String (juce::CharPointer_UTF8 ("Analyzing\xe2\x80\xa6 ")) + juce::String (juce::roundToInt (job->progress * 100.0))
                    + "%",
                juce::Rectangle<float> (l.textX, y + (float) (row.height / 2) + 1.0f, textWidth, (float) (row.height - row.height / 2)),
                juce::Justification::topLeft, true);

    // Runs along the bottom edge in the colour set for the text above. progress is a fraction, so
    // 0.42 reads as 42% and fills 0.42 of the row's inset width.
    g.fillRoundedRectangle (ri.getX(), ri.getBottom() - 2.0f, (float) job->progress * ri.getWidth(), 2.0f, 1.0f);
}

void ReferencesPanel::paintMissingRow (juce::Graphics& g, const Row& row)
{
    const auto ri = inset (row);
    g.setColour (Palette::yellow.withAlpha (0.08f));
    g.fillRoundedRectangle (ri, cornerRadius);
    g.setColour (Palette::yellow.withAlpha (0.6f));
    g.drawRoundedRectangle (ri, cornerRadius, 1.0f);

    const auto textWidth = (float) juce::jmax (0, row.width - 20);
    const auto x = (float) row.x + 10.0f, y = (float) row.y;
    // The library has no entry to ask for this row, so the name comes from the choice, which keeps
    // its own copy.
    auto name = choice.getReferenceName();

    if (name.isEmpty())
        name = "Reference";

    g.setColour (Palette::yellow);
    g.setFont (Fonts::get (12.0f, 600, 0.0f));
    drawTextWithTooltip (tipZones, g, name, { x, y + 3.0f, textWidth, (float) (row.height / 2) }, juce::Justification::bottomLeft);
    g.setFont (Fonts::get (10.0f, 500, 0.0f));
    g.drawText ("Reference file missing from the library",
                juce::Rectangle<float> (x, y + (float) (row.height / 2) + 1.0f, textWidth, (float) (row.height - row.height / 2)),
                juce::Justification::topLeft, true);
}

//==================================================================================================

void ReferencesPanel::rowMouseDown (const juce::MouseEvent& e)
{
    // Both are reset before the hit test: a dragStarted left over from the last drag would swallow
    // this click, and an old pressedIndex would let a press on a header drag the row pressed
    // before.
    dragStarted = false;
    pressedIndex = -1;

    // Headers, pending and missing rows and the dots of the collapsed strip leave pressedIndex at
    // -1, so startRowDrag does nothing for them.
    if (const auto* row = rowAt (e.getPosition()); row != nullptr && row->kind == RowKind::reference && ! isCollapsed())
        pressedIndex = row->entryIndex;
}

void ReferencesPanel::handleRowClick (const juce::MouseEvent& e)
{
    if (dragStarted)
        return;

    const auto* row = rowAt (e.getPosition());

    if (row == nullptr)
        return;

    if (row->kind == RowKind::folderHeader)
    {
        const auto folder = row->folder; // toggling rebuilds the rows
        toggleFolder (folder);
    }
    else if (row->kind == RowKind::reference)
    {
        const auto entryIndex = row->entryIndex;

        // Tested first because the strip has no menu area: a dot of 28 pixels or less would lie
        // wholly within the 28 tested below, and a click on it would open the menu instead of
        // selecting.
        if (isCollapsed())
            selectEntry (entryIndex);
        else if (e.mods.isRightButtonDown() || e.getPosition().x > row->x + row->width - 28)
            showRowMenu (entryIndex, e.getPosition());
        else
            selectEntry (entryIndex);
    }
}

} // namespace zizivedi
