/*
 * Shows one reference: a header, its tonal curve with optional comparison and tilt, six statistics
 * and the loudness graph. setReference() stores the id and refresh() pulls the curve from the
 * service, rebuilds the comparison list and hands the curves to the two plots. Painting has two
 * layers: what stays the same between selections goes into the cached background, while the header
 * and tile values are drawn on top at each paint. Flags record what the cached background
 * contains, so that paint() and the curve plot know what they still have to draw. Call refresh()
 * after the library changes, as the list and curve are held from the last call.
 */
#include "app/browser/ReferenceDetail.h"

#include "app/RevealInFileManager.h"
#include "app/WindowBackground.h"
#include "library/CompareState.h"
#include "library/CurveDisplay.h"
#include "library/TextMarks.h"
#include "ui/common/CachedPanelImage.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <cmath>

namespace zizivedi::app
{

namespace
{
// Hue runs from 0 to 1, so this is about 22 degrees of the colour circle.
constexpr float hueTolerance = 0.06f; // comparison hues this close to the band's are replaced
using marks::emDash;
using marks::minusSign;
using marks::separator;

// Three dots with centres at x 3.5, 8 and 12.5, all at y 8, which makes the drawing symmetric
// about (8, 8).
juce::Path moreActionsIcon()
{
    juce::Path p;

    for (const auto x : { 2.2f, 6.7f, 11.2f })
        p.addEllipse (x, 6.7f, 2.6f, 2.6f);

    return p;
}

/** A statistic written plainly with one decimal; "—" when it was never measured. */
juce::String plainValue (double value)
{
    return std::isfinite (value) ? juce::String (value, 1) : emDash;
}

// 48000 gives "48 kHz" and 44100 gives "44.1 kHz". The negated test also sends NaN to the empty
// result.
juce::String rateText (double sampleRate)
{
    if (! (sampleRate > 0.0))
        return {};

    const auto khz = sampleRate / 1000.0;
    const auto whole = std::fmod (sampleRate, 1000.0) == 0.0;
    return (whole ? juce::String ((juce::int64) khz) : juce::String (khz, 1)) + " kHz";
}

// Both separators are cut, since a path may come from either kind of system. The dot is looked for
// in the name alone: "/mixes.v2/take" gives nothing rather than "V2/TAKE". Without that test a
// name with no dot would be returned whole, as JUCE returns the full string when the search text
// is missing.
juce::String extensionOf (const juce::String& path)
{
    const auto name = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);

    if (! name.containsChar ('.'))
        return {};

    return name.fromLastOccurrenceOf (".", false, false).toUpperCase();
}

// Reads the settings anew on each call, so a change made elsewhere since the last call is
// included.
View storedView (const LibraryService& service)
{
    return View::viewFromJson ({}, service.getSettings().displayDefaults);
}

// The outline is moved in by half a pixel so that its 1 px stroke fills whole pixels instead of
// blurring over two.
void drawSection (juce::Graphics& g, juce::Rectangle<int> area, float corner)
{
    const auto r = area.toFloat();
    g.setColour (Palette::shadeSoft);
    g.fillRoundedRectangle (r, corner);
    g.setColour (Palette::hairline);
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                            juce::jmax (r.getHeight() - 1.0f, 0.0f), corner, 1.0f);
}
} // namespace

//==================================================================================================

ReferenceDetail::ReferenceDetail (LibraryService& libraryService)
    : service (libraryService)
    , cache (CachedPanelImage::attach (*this)) // static between selections: a window repaint copies it
    , moreActionsButton ("More actions", moreActionsIcon(), 16.0f, false, 1.8f)
{
    // An opaque component must cover all of its area. The window gradient does so, either from the
    // cached background or through paintBackground() in paint().
    setOpaque (true);
    // Runs when the cache renders its background. The flags note which state was rendered, because
    // the selection may change before that image is next used.
    cache.setBackground (
        [this] (juce::Graphics& g)
        {
            backgroundShowsReference = shownEntry() != nullptr;
            backgroundHasBackdrop = backgroundShowsReference;
            paintBackground (g, backgroundShowsReference, true);
        });
    // Tells the plot that its backdrop is already on screen. That needs three things: this paint()
    // pass found it in the background, the cache is painting over that background, and the plot's
    // level range still equals the one it was rendered with. JUCE paints a parent before its
    // children, so backdropDrawn is up to date when the plot asks.
    curvePlot.backdropInPlace = [this] (CurvePlot::LevelRange range)
    { return backdropDrawn && cache.isPaintingOverBackground() && range.lo == backdropRange.lo && range.hi == backdropRange.hi; };
    // A new level range moves the backdrop's grid, so the cached image is dropped. Clearing the
    // flag makes the plot draw its own backdrop until the background is rendered again, and keeps
    // further changes from invalidating it twice.
    curvePlot.onDisplayChange = [this]
    {
        const auto range = curvePlot.levelRange();

        if (backgroundHasBackdrop && (range.lo != backdropRange.lo || range.hi != backdropRange.hi))
        {
            cache.invalidateBackground();
            backgroundHasBackdrop = false;
            repaint();
        }
    };
    showButton.onClick = [this] { revealFile(); };
    moreActionsButton.onClick = [this]
    {
        if (onMoreActions)
        {
            // The owner gets the button's lower left corner in screen coordinates, where a menu
            // can open below it.
            const auto screen = moreActionsButton.getScreenBounds();
            onMoreActions ({ screen.getX(), screen.getBottom() });
        }
    };
    compareBox.onChange = [this] { chooseComparison(); };
    tiltControl.onChange = [this] (int segment) { chooseTilt (segment); };

    const auto view = storedView (service);
    // The stored tilt may lie between the offered steps. It is snapped for display and the setting
    // is left as it is until the user picks a segment.
    tilt = snappedTilt (view.tilt);
    curvePlot.setTilt (tilt);
    curvePlot.setSmoothing (view.smoothingOctaves);
    // Exact comparison works here because tilt was copied from this very array.
    tiltControl.selected = tilt == curveDisplay::tilts[0] ? 0 : tilt == curveDisplay::tilts[1] ? 1 : 2;
    tiltControl.repaint();

    compareBox.setColour (juce::ComboBox::textColourId, Palette::textSecondary);
    showButton.setColour (juce::TextButton::textColourOffId, Palette::textSecondary);

    // All start visible; from the first refresh() on, their visibility follows whether a curve is
    // loaded.
    for (auto* child :
         std::initializer_list<juce::Component*> { &showButton, &moreActionsButton, &compareBox, &tiltControl, &curvePlot, &loudnessGraph })
        addAndMakeVisible (child);
}

ReferenceDetail::~ReferenceDetail() = default;

double ReferenceDetail::snappedTilt (double value)
{
    if (value < 1.5)
        return curveDisplay::tilts[0];

    return value < 3.75 ? curveDisplay::tilts[1] : curveDisplay::tilts[2];
}

// A comparison colour too close to the accent hue would be hard to tell from the band in the plot,
// so amber takes its place.
juce::Colour ReferenceDetail::comparisonColour (const juce::String& colourText)
{
    const auto colour = colourFromHex (colourText);
    return std::abs (colour.getHue() - Palette::accentLight.getHue()) < hueTolerance ? Palette::amber : colour;
}

// Builds the line in a fixed order: origin, sample rate, "mono" for a one-channel file, duration
// and date added. Captures name their source instead of a file extension and do not mention
// channels. The current time is a parameter, which lets a caller fix what the date label is
// relative to.
juce::String ReferenceDetail::factsLine (const Library::Entry& entry, const ReferenceCurve& c, juce::Time now)
{
    juce::String text;

    if (isCaptureEntry (entry))
    {
        text << "Captured from " << sourceLabel (entry) << separator << rateText (c.sampleRate);
    }
    else
    {
        text << extensionOf (c.sourcePath) << separator << rateText (c.sampleRate);

        if (c.channels == 1)
            text << separator << "mono";
    }

    text << separator << formatDuration (entry.durationSeconds);

    if (const auto added = addedDateLabel (entry, now); added.isNotEmpty())
        text << separator << "Added " << added;

    return text;
}

// One source for both paint passes: the frames use label and unit, the values use value and
// colour, and the shared index keeps them together. Levels go through formatLevel(), while LRA and
// PLR are differences and are written plainly. A true peak that is NaN is not over the limit and
// keeps the normal colour.
std::array<ReferenceDetail::Tile, 6> ReferenceDetail::tiles (const ReferenceCurve& c)
{
    const auto level = [] (double v) { return formatLevel (v, 1, false); };
    return { {
        { "Integrated", level (c.integrated), "LUFS", Palette::amber },
        { "LRA", plainValue (c.lra), "LU", Palette::textPrimary },
        { "Max short-term", level (c.maxShortTerm), "LUFS", Palette::textPrimary },
        { "Max momentary", level (c.maxMomentary), "LUFS", Palette::textPrimary },
        { "True peak max", level (c.truePeakMax), "dBTP", c.truePeakMax > truePeakOverDbtp ? Palette::red : Palette::textPrimary },
        { "PLR", plainValue (c.plr), "dB", Palette::textPrimary },
    } };
}

//==================================================================================================

void ReferenceDetail::setReference (const juce::String& id)
{
    // A comparison belongs to the reference it was chosen for; setting the same id again keeps it.
    if (id != referenceId)
        compareId.clear();

    referenceId = id;
    refresh();
}

void ReferenceDetail::refresh()
{
    // An id without a curve is treated as no selection, and the id is forgotten. A later refresh()
    // will not retry it; the owner has to call setReference() again.
    curve = referenceId.isNotEmpty() ? service.getCurve (referenceId) : nullptr;

    if (curve == nullptr)
        referenceId.clear();

    for (auto* child : getChildren())
        child->setVisible (curve != nullptr);

    // The list is rebuilt without notifications, or chooseComparison() would run halfway through
    // and overwrite compareId.
    compareBox.clear (juce::dontSendNotification);
    compareIds.clear();
    compareBox.addItem ("None", 1);

    // These pointers refer to entries inside the library and are used within this call alone; what
    // is kept afterwards are the ids.
    std::vector<const Library::Entry*> candidates;

    for (const auto& entry : service.getLibrary().entries)
        if (entry.id != referenceId)
            candidates.push_back (&entry);

    // Natural order puts "Mix 2" before "Mix 10" and ignores case. Entries with equal names keep
    // their library order, so the list does not shuffle between refreshes.
    std::stable_sort (candidates.begin(), candidates.end(),
                      [] (const Library::Entry* a, const Library::Entry* b) { return a->name.compareNatural (b->name, false) < 0; });

    for (const auto* entry : candidates)
    {
        compareIds.add (entry->id);
        // JUCE reserves item id 0 for no selection and "None" has 1, so index k in compareIds has
        // item id k + 2. The size is read after the id was added, hence + 1 here.
        compareBox.addItem (entry->name, compareIds.size() + 1);
    }

    // Keeps the comparison if its entry is still offered, whatever its new position; a deleted one
    // falls back to "None".
    const auto k = compareIds.indexOf (compareId);

    if (k < 0)
        compareId.clear();

    compareBox.setSelectedId (k < 0 ? 1 : k + 2, juce::dontSendNotification);
    applyComparison();
    loudnessGraph.setCurve (curve);
    resized();
    repaint();
}

// Passes the current pair to the plot, with a null comparison when nothing is chosen or the entry
// has gone. Expects curve and compareId to be settled, which is why refresh() calls it after both.
void ReferenceDetail::applyComparison()
{
    juce::String name;
    auto colour = Palette::amber;
    std::shared_ptr<const ReferenceCurve> comparison;

    if (const auto* entry = compareId.isNotEmpty() ? service.getLibrary().find (compareId) : nullptr)
    {
        comparison = service.getCurve (compareId);
        name = entry->name;
        colour = comparisonColour (entry->colour);
    }

    curvePlot.setCurves (curve, std::move (comparison), colour, name);
    curvePlot.setTilt (tilt);
}

void ReferenceDetail::chooseComparison()
{
    const auto id = compareBox.getSelectedId();
    // Reverses the numbering set up in refresh(): item id 4 is compareIds[2]. No selection (0) and
    // "None" (1) both give an empty id.
    compareId = id > 1 && id - 2 < compareIds.size() ? compareIds[id - 2] : juce::String();
    applyComparison();
}

void ReferenceDetail::chooseTilt (int segment)
{
    // Any segment other than 0 or 1 counts as the third, so the array is not read out of range.
    tilt = curveDisplay::tilts[segment == 0 || segment == 1 ? segment : 2];
    curvePlot.setTilt (tilt);

    // Starts from the stored view, so the other display defaults are passed on along with the new
    // tilt. A stored value that was merely snapped for display differs from the exact step and is
    // replaced; an equal one causes no write.
    auto view = storedView (service);

    if (view.tilt != tilt || std::isnan (view.tilt))
    {
        view.tilt = tilt;
        service.setDisplayDefaults (View::viewToJson (view, service.getSettings().displayDefaults));
    }
}

void ReferenceDetail::revealFile()
{
    // Looks the entry up at the time of the click, so an entry removed meanwhile does nothing.
    if (const auto* entry = service.getLibrary().find (referenceId))
        revealInFileManager (entry->file, *this,
                             [this] (const juce::String& notice)
                             {
                                 if (onNotice)
                                     onNotice (notice);
                             });
}

//==================================================================================================

void ReferenceDetail::resized()
{
    auto content = getLocalBounds().reduced (20, 16);
    // Takes at most what is left. In a low window the lower parts shrink to zero height instead of
    // overlapping or going negative.
    const auto take = [] (juce::Rectangle<int>& r, int px) { return r.removeFromTop (juce::jmin (px, r.getHeight())); };

    // The fixed parts add up to 50 + 10 + 282 + 12 + 76 + 12 = 442 px. At a height of 700 the
    // content is 668 px, which leaves 226 px for the loudness section.
    headerArea = take (content, 50);
    auto header = headerArea;
    moreActionsButton.setBounds (header.removeFromRight (juce::jmin (header.getWidth(), 28)).withHeight (28));
    header.removeFromRight (juce::jmin (header.getWidth(), 8));
    showButton.setBounds (header.removeFromRight (juce::jmin (header.getWidth(), 130)).withHeight (30));

    take (content, 10);
    curveSection = take (content, 282);

    // Of the section's 282 px, 262 remain inside the padding; the control row takes 24 and the gap
    // 6, so the plot gets 232.
    auto inner = curveSection.reduced (12, 10);
    auto row = inner.removeFromTop (juce::jmin (24, inner.getHeight()));
    const auto segmentFont = Fonts::get (12.0f, 500);
    // Fits the control to its texts: 6 px for the frame and 18 px of padding for each item. Three
    // texts of 20 px would give 6 + 3 * 38 = 120.
    auto tiltWidth = 6;

    for (const auto& item : tiltControl.items)
        tiltWidth += (int) std::ceil (textWidth (segmentFont, item)) + 18;

    const auto inset = [] (juce::Rectangle<int> r) { return r.reduced (0, juce::jmin (1, r.getHeight() / 2)); };
    tiltControl.setBounds (inset (row.removeFromRight (juce::jmin (row.getWidth(), tiltWidth))));
    // This gap holds the "Tilt" label that paintBackground() draws: 28 px of text box plus 6 px
    // before the control.
    row.removeFromRight (juce::jmin (row.getWidth(), 36));
    compareBox.setBounds (inset (row.removeFromRight (juce::jmin (row.getWidth(), 180))));
    inner.removeFromTop (juce::jmin (6, inner.getHeight()));
    curvePlot.setBounds (inner);

    take (content, 12);
    statsArea = take (content, 76);
    take (content, 12);
    loudnessSection = content;

    auto graph = loudnessSection.reduced (12, 10);
    // Room for the heading: a 22 px row drawn by paintLoudnessHeading() and 6 px below it.
    graph.removeFromTop (juce::jmin (28, graph.getHeight()));
    loudnessGraph.setBounds (graph);
}

// The painting code's single test for having something to show. Both the library entry and the
// curve must exist, so a non-null result also means that *curve may be used. The pointer is looked
// up per call and not stored, since it points into the library.
const Library::Entry* ReferenceDetail::shownEntry() const
{
    const auto* entry = referenceId.isNotEmpty() ? service.getLibrary().find (referenceId) : nullptr;
    return curve != nullptr ? entry : nullptr;
}

void ReferenceDetail::paint (juce::Graphics& g)
{
    // paintHeader() fills these again; without clearing, tips of earlier texts would pile up.
    tooltipRegions.clear();
    const auto* entry = shownEntry();
    // Cleared first, so that the plot falls back to its own backdrop in each branch that does not
    // set it.
    backdropDrawn = false;

    // Two cases need the background drawn directly: no cached image lies beneath this pass, or the
    // image shows the other state, with or without a reference. In the second case it is also
    // invalidated, so that it gets rendered anew, and this pass paints over it. The backdrop is
    // left out here, because the plot then draws it itself.
    if (! cache.isPaintingOverBackground() || backgroundShowsReference != (entry != nullptr))
    {
        if (cache.isPaintingOverBackground())
        {
            cache.invalidateBackground();
            backgroundHasBackdrop = false;
        }

        paintBackground (g, entry != nullptr, false);
    }
    else
    {
        backdropDrawn = backgroundHasBackdrop;
    }

    if (entry == nullptr)
    {
        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (12.5f, 500));
        const auto text = service.getLibrary().entries.empty() ? "No references yet.\nAdd an audio file, or drop one on the window."
                                                               : "Select a reference to see its curve and loudness.";
        g.drawFittedText (text, getLocalBounds().reduced (40), juce::Justification::centred, 3);
        return;
    }

    paintHeader (g, *entry);
    paintTileValues (g);
}

/** What stays between selections: the window's gradient, the cards with their headings and labels,
    and withBackdrop the curve plot's backdrop (the plot draws it itself otherwise). */
void ReferenceDetail::paintBackground (juce::Graphics& g, bool showsReference, bool withBackdrop)
{
    fillWindowBackgroundBehind (g, *this);

    if (! showsReference)
        return;

    drawSection (g, curveSection, 12.0f);
    // The same rectangle as the control row in resized(): 12 px in, 10 px down and at most 24 px
    // high. Change both together, or heading and controls no longer line up.
    const auto headingBox = juce::Rectangle<int> (curveSection.getX() + 12, curveSection.getY() + 10,
                                                  juce::jmax (curveSection.getWidth() - 24, 0),
                                                  juce::jmin (juce::jmax (curveSection.getHeight() - 20, 0), 24));
    drawSectionHeading (g, "Tonal curve", headingBox, juce::Justification::centredLeft, 10.5f);
    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (11.0f, 500));
    // Both labels are placed from the bounds of their controls, so resized() must have run before
    // the background is rendered.
    g.drawText ("Tilt", juce::Rectangle<int> (tiltControl.getX() - 6 - 28, headingBox.getY(), 28, headingBox.getHeight()),
                juce::Justification::centredRight, false);
    g.drawText ("Compare", juce::Rectangle<int> (compareBox.getX() - 6 - 58, headingBox.getY(), 58, headingBox.getHeight()),
                juce::Justification::centredRight, false);

    paintTileFrames (g);
    paintLoudnessHeading (g);

    if (withBackdrop)
    {
        // Remembered as the range this image was made for; backdropInPlace and onDisplayChange
        // compare against it.
        backdropRange = curvePlot.levelRange();
        const juce::Graphics::ScopedSaveState state (g);
        // Moves the origin to the plot's corner, so that the plot can draw in its own coordinates,
        // and clips to its area. The saved state undoes both.
        g.setOrigin (curvePlot.getPosition());
        g.reduceClipRegion (curvePlot.getLocalBounds());
        curvePlot.paintBackdrop (g, backdropRange);
    }
}

void ReferenceDetail::paintHeader (juce::Graphics& g, const Library::Entry& entry)
{
    const auto hx = headerArea.getX();
    const auto hy = headerArea.getY();
    const auto hh = headerArea.getHeight();
    // The buttons take 28 + 8 + 130 = 166 px at the right; another 10 px keep a long title clear
    // of them.
    const auto titleW = juce::jmax (headerArea.getWidth() - 176, 0);

    g.setColour (colourFromHex (entry.colour));
    g.fillEllipse ((float) hx, (float) hy + 6.0f, 14.0f, 14.0f);

    // Column of the colour dot: 14 px plus 12 px of space. The title and the folder pill both
    // start after it.
    const auto d = juce::jmin (titleW, 26);
    const auto titleH = juce::jmin (hh, 26);
    g.setColour (Palette::textPrimary);
    g.setFont (Fonts::get (19.0f, 800, -0.01f));
    drawTextWithTooltip (tooltipRegions, g, entry.name, juce::Rectangle<int> (hx + d, hy, titleW - d, titleH).toFloat(),
                         juce::Justification::centredLeft);

    const auto pillY = hy + titleH + 2;
    const auto folderText = entry.folder.isEmpty() ? juce::String ("Top level") : entry.folder;
    const auto pillFont = Fonts::get (10.5f, 600);
    // The 34 px are 24 at the left for the icon and 10 at the right, so a text of 60 px gives a
    // pill of 94. A long folder name is held to the width left for the title.
    const auto w = juce::jmax (0, juce::jmin ((int) (textWidth (pillFont, folderText) + 34.0f), titleW - d));
    g.setColour (Palette::hairline.withAlpha (0.12f));
    g.drawRoundedRectangle ((float) (hx + d) + 0.5f, (float) pillY + 0.5f, (float) juce::jmax (w - 1, 0), 19.0f, 10.0f, 1.0f);

    auto icon = folderIconPath();
    icon.applyTransform (juce::AffineTransform::scale (0.75f).translated ((float) (hx + d + 9), (float) (pillY + 4)));
    g.setColour (Palette::textSecondary);
    g.strokePath (icon, juce::PathStrokeType (1.05f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setFont (pillFont);
    g.drawText (folderText, juce::Rectangle<int> (hx + d + 24, pillY, juce::jmax (w - 24, 0), 20), juce::Justification::centredLeft, false);

    // Not negative, as w is at most titleW - d; it shrinks to 0 when the pill fills the row.
    const auto gap = juce::jmin (titleW - d - w, 10);
    const auto factsX = hx + d + w + gap;
    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (11.5f, 500));
    // The buttons stand on the title's row only: the facts may run on beneath them to the edge.
    g.drawText (factsLine (entry, *curve, juce::Time::getCurrentTime()),
                juce::Rectangle<int> (factsX, pillY, juce::jmax (headerArea.getRight() - factsX, 0), 20), juce::Justification::centredLeft,
                true);
}

juce::Rectangle<float> ReferenceDetail::tileBounds (size_t index) const
{
    // Six tiles with five gaps of 8 px, hence 40. A width of 640 gives tiles of 100 px, and the
    // one at index 2 starts 216 px in.
    const auto tileW = ((float) statsArea.getWidth() - 40.0f) / 6.0f;
    return { (float) statsArea.getX() + (float) index * (tileW + 8.0f), (float) statsArea.getY(), juce::jmax (tileW, 0.0f),
             (float) statsArea.getHeight() };
}

/** The tiles' cards, labels and units; their values go on top with paintTileValues. */
void ReferenceDetail::paintTileFrames (juce::Graphics& g)
{
    // Requires a curve, like paintTileValues(); both run when shownEntry() has found one.
    const auto all = tiles (*curve);

    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& tile = all[i];
        const auto r = tileBounds (i);
        g.setColour (Palette::shadeSoft);
        g.fillRoundedRectangle (r, 10.0f);
        g.setColour (Palette::hairline);
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                                juce::jmax (r.getHeight() - 1.0f, 0.0f), 10.0f, 1.0f);

        juce::Rectangle<float> inner (r.getX() + 10.0f, r.getY() + 8.0f, juce::jmax (r.getWidth() - 20.0f, 0.0f),
                                      juce::jmax (r.getHeight() - 16.0f, 0.0f));
        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (9.0f, 700, 0.03f));
        g.drawFittedText (tile.label.toUpperCase(), inner.removeFromTop (juce::jmin (inner.getHeight(), 13.0f)).toNearestInt(),
                          juce::Justification::centredLeft, 1, 0.8f);
        // Skips the space of the value: 3 px gap and 26 px row. With 60 px inside the tile, 18 px
        // remain below for the unit. paintTileValues() takes the same 13, 3 and 26 px steps, so a
        // change here has to be made there too.
        inner.removeFromTop (juce::jmin (inner.getHeight(), 3.0f));
        inner.removeFromTop (juce::jmin (inner.getHeight(), 26.0f));

        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (10.5f, 500));
        g.drawText (tile.unit, inner, juce::Justification::topLeft, false);
    }
}

// Drawn at every paint, since the values differ per reference while the cached frames beneath stay
// the same.
void ReferenceDetail::paintTileValues (juce::Graphics& g)
{
    const auto all = tiles (*curve);

    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& tile = all[i];
        const auto r = tileBounds (i);
        juce::Rectangle<float> inner (r.getX() + 10.0f, r.getY() + 8.0f, juce::jmax (r.getWidth() - 20.0f, 0.0f),
                                      juce::jmax (r.getHeight() - 16.0f, 0.0f));
        inner.removeFromTop (juce::jmin (inner.getHeight(), 13.0f));
        inner.removeFromTop (juce::jmin (inner.getHeight(), 3.0f));

        g.setColour (tile.colour);
        g.setFont (Fonts::get (20.0f, 600, -0.01f));
        g.drawText (tile.value, inner.removeFromTop (juce::jmin (inner.getHeight(), 26.0f)), juce::Justification::centredLeft, false);
    }
}

void ReferenceDetail::paintLoudnessHeading (juce::Graphics& g)
{
    drawSection (g, loudnessSection, 12.0f);
    const juce::Rectangle<int> box (loudnessSection.getX() + 12, loudnessSection.getY() + 10,
                                    juce::jmax (loudnessSection.getWidth() - 24, 0),
                                    juce::jmin (juce::jmax (loudnessSection.getHeight() - 20, 0), 22));
    drawSectionHeading (g, "Loudness over time", box, juce::Justification::centredLeft, 10.5f);

    // Listed from right to left: the first entry ends at the right edge, and "Short-term" comes
    // out leftmost.
    const std::pair<const char*, juce::Colour> legend[] = {
        { "True peak over -1", Palette::red.withAlpha (0.8f) },
        { "Integrated", Palette::accentLight },
        { "Momentary", juce::Colours::white.withAlpha (0.35f) },
        { "Short-term", Palette::amber },
    };

    const auto font = Fonts::get (10.5f, 500);
    g.setFont (font);
    auto legendX = (float) box.getRight();

    for (const auto& [label, colour] : legend)
    {
        // The labels are plain ASCII literals; the hyphen is exchanged for the typographic minus.
        // This applies to "Short-term" as well.
        const auto text = juce::String (label).replace ("-", minusSign);
        const auto w = textWidth (font, text);
        // Works leftwards from the right edge. With the edge at 600 and a text of 60 px, the text
        // starts at 540, its swatch covers 523 to 535, and the next text ends at 509.
        legendX -= w;
        g.setColour (Palette::textMuted);
        g.drawText (text, juce::Rectangle<float> (legendX, (float) box.getY(), w + 2.0f, (float) box.getHeight()),
                    juce::Justification::centredLeft, false);
        legendX -= 17.0f;
        g.setColour (colour);
        g.fillRoundedRectangle (legendX, (float) (box.getY() + box.getHeight() / 2) - 1.5f, 12.0f, 3.0f, 1.5f);
        legendX -= 14.0f;
    }
}

juce::String ReferenceDetail::getTooltip()
{
    // Uses the regions noted during the last paint, which are in this component's coordinates, as
    // is the mouse position asked for here.
    return findTip (tooltipRegions, getMouseXYRelative().toFloat());
}

} // namespace zizivedi::app
