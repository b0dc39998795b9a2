// How the listen bar draws itself. paint blits the cached waveform picture; only
// rebuildWaveform runs paintWaveform.

#include "ui/compare/ListenBar.h"
#include "ui/compare/ListenBarParts.h"

#include "library/Regions.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"
#include "ui/common/Symbols.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <algorithm>
#include <numeric>

namespace zizivedi
{

namespace
{

using listenbar::separator;

const juce::Colour barBackground { 0x5a10131e };
const juce::Colour waveBacking { 0x800e121e };
const juce::Colour levelInside { 0xffaeb4ff };  ///< level bars inside the selected span
const juce::Colour levelOutside { 0xff5b6380 }; ///< and outside it
const juce::Colour bubbleFill { 0xff0f1322 };   ///< the hover bubble
// Bound as a reference, so it reads the shared colour when used and keeps no copy taken during
// static start-up.
const juce::Colour& inkOnLight = listenbar::inkOnLight;

constexpr float laneHeight = 12.0f; ///< the region labels' row above the plot

juce::Path restartIcon()
{
    // The path is parsed and scaled once, on the first call; later calls return a copy of the
    // result. At 0.875 a drawing on a 16 unit grid fills the 14 px slot that paintStatusRow
    // reserves.
    static const juce::Path icon = []
    {
        auto p = juce::Drawable::parseSVGPath ("M3.5 3v4h4M3.8 7A5 5 0 1 1 4.6 11");
        p.applyTransform (juce::AffineTransform::scale (0.875f));
        return p;
    }();
    return icon;
}

juce::Path plusIcon()
{
    static const juce::Path icon = []
    {
        // The cross is centred on 8, 8, which the scale of 0.75 moves to 6, 6, the middle of the
        // 12 px square that paintChips centres in the chip.
        auto p = juce::Drawable::parseSVGPath ("M8 3v10M3 8h10");
        p.applyTransform (juce::AffineTransform::scale (0.75f));
        return p;
    }();
    return icon;
}

const juce::PathStrokeType iconStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// createDashedStroke returns the outlines of the dashes with the line width already applied, so
// the result is filled and not stroked again.
void strokeDashed (juce::Graphics& g, const juce::Path& path, float dash, float gap, float width)
{
    const float pattern[] { dash, gap };
    juce::Path dashed;
    juce::PathStrokeType (width).createDashedStroke (dashed, path, pattern, 2);
    g.fillPath (dashed);
}

void dashedRoundedOutline (juce::Graphics& g, juce::Rectangle<float> r, float radius, float dash, float gap, float width)
{
    juce::Path outline;
    outline.addRoundedRectangle (r, radius);
    strokeDashed (g, outline, dash, gap, width);
}

void dashedLine (juce::Graphics& g, juce::Line<float> line, float dash, float gap, float width)
{
    juce::Path path;
    path.startNewSubPath (line.getStart());
    path.lineTo (line.getEnd());
    strokeDashed (g, path, dash, gap, width);
}

/** "B +1.5 dB", with a real minus sign for cuts. */
juce::String gainText (float gainDb)
{
    // The plus sign is added by hand, because the number brings only a minus of its own. That
    // hyphen is then replaced: -13.24 becomes "B −13.2 dB" and 1.5 becomes "B +1.5 dB".
    return (juce::String ("B ") + (gainDb >= 0.0f ? "+" : "") + juce::String (gainDb, 1) + " dB").replace ("-", utf8 ("\xe2\x88\x92"));
}

/** Takes up to width px from the left of the span, returning the piece taken. */
juce::Rectangle<float> takeLeft (juce::Rectangle<float>& span, float width)
{
    // The request is limited to what is left, so layouts in a narrow bar shrink to empty pieces
    // and never to negative widths. Asking for 28 px of a 20 px span returns 20 and leaves 0.
    return span.removeFromLeft (juce::jlimit (0.0f, juce::jmax (span.getWidth(), 0.0f), width));
}

} // namespace

//==================================================================================================
void ListenBar::paintWaveform (juce::Graphics& g, juce::Rectangle<float> area) const
{
    g.setColour (waveBacking);
    g.fillRoundedRectangle (area, 5.0f);

    const auto length = duration();

    // With no reference, duration or levels, only the backing is drawn. Returning here also keeps
    // the division by length and the level lookups below valid.
    if (reference == nullptr || length <= 0.0 || levels.empty())
        return;

    const auto selected = selectedRegionIndex();
    // The span that gets bright bars. A start point plays on from its position, so its span runs
    // to the end of the track.
    auto spanStart = 0.0, spanEnd = length;

    if (selected >= 0)
    {
        const auto& r = regions[(size_t) selected];
        spanStart = r.start;
        spanEnd = r.isStartPoint() ? length : r.end;
    }

    // Maps time onto the area passed in, not onto the bar's own layout, because this method draws
    // into the cached picture.
    const auto xAt = [&] (double t) { return area.getX() + area.getWidth() * (float) (t / length); };

    // Regions go down before the level bars, so the bars stay visible on top of the tinted boxes.
    for (size_t i = 0; i < regions.size(); ++i)
    {
        const auto& r = regions[i];
        const auto isSelected = (int) i == selected;

        if (r.isStartPoint())
        {
            g.setColour (Palette::accentLight.withAlpha (isSelected ? 0.95f : 0.6f));
            g.fillRect (juce::Rectangle<float> (xAt (r.start), area.getY(), 1.5f, area.getHeight()));
            continue;
        }

        const juce::Rectangle<float> box (xAt (r.start), area.getY(), xAt (r.end) - xAt (r.start), area.getHeight());
        g.setColour (Palette::accentLight.withAlpha (isSelected ? 0.26f : 0.1f));
        g.fillRect (box);
        g.setColour (Palette::accentLight.withAlpha (isSelected ? 0.9f : 0.35f));
        g.drawRect (box, 1.0f);
    }

    // Each bar is 1 px wide with a 1 px gap, so a 600 px area holds 300 of them.
    const auto bars = (int) (area.getWidth() / 2.0f);
    const auto count = (int) levels.size();
    const auto middle = area.getCentreY();
    const auto halfHeight = area.getHeight() / 2.0f - 1.0f;
    const auto mixed = levelInside.interpolatedWith (levelOutside, 0.35f);

    for (int j = 0; j < bars; ++j)
    {
        // Each bar shows the loudest block in its slice of time. Were there 10 blocks per second,
        // a 60 s track in 300 bars would give slices of 0.2 s, and bar 0 would read blocks 0 and
        // 1. The lower index is held inside the list in case the duration runs past the last
        // block.
        const auto t0 = (double) j / bars * length, t1 = (double) (j + 1) / bars * length;
        const auto i0 = juce::jlimit (0, count - 1, (int) (t0 * ReferenceCurve::blocksPerSecond));
        auto i1 = juce::jmin (count, (int) std::ceil (t1 * ReferenceCurve::blocksPerSecond));

        // At least one block has to be in the range, because max_element on an empty range returns
        // its end, which must not be dereferenced.
        if (i1 <= i0)
            i1 = i0 + 1;

        const auto level = juce::jmax (0.0f, *std::max_element (levels.begin() + i0, levels.begin() + i1));
        // A bar belongs to the selected span if the middle of its slice does, so a bar on the
        // boundary takes one colour only. With nothing selected, all bars share a blend of the two
        // colours.
        const auto centre = (t0 + t1) / 2.0;
        g.setColour (selected < 0 ? mixed : (centre >= spanStart && centre <= spanEnd ? levelInside : levelOutside));
        const auto reach = level * halfHeight;
        g.fillRect (juce::Rectangle<float> (area.getX() + 2.0f * (float) j, middle - reach, 1.0f, 2.0f * reach));
    }
}

//==================================================================================================
void ListenBar::paint (juce::Graphics& g)
{
    // The tooltip zones are collected again on each paint by the status row, the region labels and
    // the chips. Without the clear, zones for text that has moved would pile up.
    tipZones.clear();
    g.fillAll (barBackground);
    g.setColour (Palette::hairline);
    g.fillRect (0, 0, getWidth(), 1);

    paintMatchControl (g);
    paintStatusRow (g);
    paintRegionLabels (g);

    // The picture is stretched to the plot, so its pixel size need not match the plot's. Until one
    // has been built, the plot shows only its overlays.
    if (waveImage.isValid())
        g.drawImage (waveImage, plotArea(), juce::RectanglePlacement::stretchToFit);

    paintOverlays (g);
    paintTimeRow (g);

    if (! rightColumn.isEmpty())
        paintChips (g);

    if (! compareRow.isEmpty())
    {
        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (9.5f, 700, 0.1f));
        g.drawText ("COMPARE TO", compareRow.toFloat(), juce::Justification::centredLeft, false);
    }

    // Drawn last, because the bubbles sit above the plot and have to cover the region labels
    // there.
    paintTimeBubbles (g);
}

void ListenBar::paintMatchControl (juce::Graphics& g) const
{
    drawPill (g, matchArea, juce::Colours::transparentBlack,
              hoverPart == 1 ? Palette::accentLight.withAlpha (0.6f) : Palette::hairline.withAlpha (0.12f));

    // The content sits 8 px in from each side. The switch, label and gain are then cut from its
    // left in turn, each getting what the ones before it left over.
    auto inner = juce::Rectangle<float> (matchArea.getX() + 8.0f, matchArea.getY(), juce::jmax (matchArea.getWidth() - 16.0f, 0.0f),
                                         matchArea.getHeight());
    const auto switchWidth = juce::jmin (inner.getWidth(), 28.0f);
    // The switch keeps its full 28 px even if less room is left, and is centred on that room: with
    // 20 px it starts 4 px further left.
    drawSwitch (g, { inner.getX() + (switchWidth - 28.0f) / 2.0f, matchArea.getY() + (matchArea.getHeight() - 15.0f) / 2.0f, 28.0f, 15.0f },
                view.matchLevel, Palette::accentLight);
    takeLeft (inner, switchWidth);
    takeLeft (inner, 7.0f);

    const auto labelFont = Fonts::get (11.5f, 600, 0.0f);
    g.setColour (Palette::textSecondary);
    g.setFont (labelFont);
    g.drawText ("Match level", takeLeft (inner, textWidth (labelFont, "Match level") + 2.0f), juce::Justification::centredLeft, false);

    // The gain also appears when the match is limited, even with matching switched off. The colour
    // tells the cases apart: muted without a measurement, yellow when limited, accent otherwise.
    if ((view.matchLevel || listenState.matchLimited) && isReady())
    {
        takeLeft (inner, 6.0f);
        const auto gainFont = Fonts::get (11.5f, 700, 0.0f);
        const auto measured = std::isfinite (listenState.matchGainDb);
        // No loudness of the mix yet (a silent mix): the gain matches nothing, so no number.
        const auto gain = measured ? gainText (listenState.matchGainDb) : utf8 ("\xe2\x80\x94");

        // A gain cut short would read as another number ("B −13.2 dB" as "B −1"): whole or not at all.
        if (textWidth (gainFont, gain) <= inner.getWidth() + 0.5f)
        {
            g.setColour (! measured ? Palette::textMuted : listenState.matchLimited ? Palette::yellow : Palette::accentLight);
            g.setFont (gainFont);
            g.drawText (gain, inner, juce::Justification::centredLeft, false);
        }
    }
}

void ListenBar::paintStatusRow (juce::Graphics& g)
{
    const auto row = statusRow.toFloat();
    const auto nameFont = Fonts::get (9.5f, 700, 0.1f);
    const auto name = reference != nullptr ? reference->name.toUpperCase() : juce::String ("NO REFERENCE");
    // The button and an 8 px gap are set aside first, and the name gets at most 45% of the
    // remainder. With a row of 400 px and a button of 92 px, 300 px remain and the name stops at
    // 135 px.
    const auto room = row.getWidth() - juce::jmin (row.getWidth(), buttonArea.getWidth() + 8.0f);
    const juce::Rectangle<float> nameBox (row.getX(), row.getY(), juce::jmin (textWidth (nameFont, name) + 2.0f, 0.45f * room),
                                          row.getHeight());
    g.setColour (Palette::textMuted);
    g.setFont (nameFont);
    // The tooltip gets the name in its own spelling, while the row shows it in capitals.
    drawTextWithTooltip (tipZones, g, name, nameBox, juce::Justification::centredLeft, reference != nullptr ? reference->name : name);

    // The status text takes what lies between the name and the button, after a 10 px gap, and is
    // shortened with an ellipsis if it is too long.
    auto rest = juce::Rectangle<float> (nameBox.getRight(), row.getY(), juce::jmax (row.getX() + room - nameBox.getRight(), 0.0f),
                                        row.getHeight());
    takeLeft (rest, 10.0f);
    const auto statusFont = Fonts::get (11.0f, 600, 0.0f);
    g.setColour (isReady() && listenState.listeningB ? juce::Colours::white : Palette::textSecondary);
    g.setFont (statusFont);
    auto status = statusText;

    // The play and wait marks have no glyph in the embedded family: drawn as shapes.
    if (status.isNotEmpty() && isDrawnSymbol (status[0]))
    {
        const auto mark = status.substring (0, 1);
        drawSymbolText (g, mark, statusFont, rest, juce::Justification::centredLeft);
        takeLeft (rest, symbolTextWidth (statusFont, mark));
        status = status.substring (1);
    }

    g.drawText (status, rest, juce::Justification::centredLeft, true);

    // A captured reference has no audio to play, so it has no button. mouseMove and mouseUp use
    // the same condition, which keeps the button visible exactly where it reacts.
    if (reference == nullptr || listenState.state == ListenState::captured)
        return;

    drawPill (g, buttonArea, juce::Colours::transparentBlack, hoverPart == 2 ? Palette::accentLight : Palette::hairline.withAlpha (0.14f));

    const auto locate = listenState.state == ListenState::missing || listenState.state == ListenState::unreadable;
    auto content = juce::Rectangle<float> (buttonArea.getX() + 10.0f, buttonArea.getY(), juce::jmax (buttonArea.getWidth() - 20.0f, 0.0f),
                                           buttonArea.getHeight());
    g.setColour (Palette::textPrimary);

    if (! locate)
    {
        const auto iconSlot = juce::jmin (content.getWidth(), 14.0f);
        // The icon is centred on its slot, so in a button narrower than the full layout it
        // overhangs both sides equally.
        const auto origin = juce::Point<float> (content.getX() + (iconSlot - 14.0f) / 2.0f,
                                                buttonArea.getY() + (buttonArea.getHeight() - 14.0f) / 2.0f);
        g.strokePath (restartIcon(), iconStroke (1.575f), juce::AffineTransform::translation (origin));
        takeLeft (content, iconSlot);
        takeLeft (content, 6.0f);
    }

    g.setFont (Fonts::get (11.5f, 600, 0.0f));
    g.drawText (locate ? utf8 ("Locate file\xe2\x80\xa6") : juce::String ("Restart"), content, juce::Justification::centredLeft, false);
}

void ListenBar::paintRegionLabels (juce::Graphics& g)
{
    if (regions.empty())
        return;

    const auto font = Fonts::get (9.0f, 700, 0.0f);
    const auto wave = waveArea.toFloat();
    const auto right = wave.getRight();
    const auto selected = selectedRegionIndex();

    // Labels are placed from left to right, but each keeps the number of its region in the list.
    // Sorting a separate list of indices leaves regions itself untouched, so the numbers agree
    // with the chips.
    std::vector<int> order ((size_t) regions.size());
    std::iota (order.begin(), order.end(), 0);
    const auto placeOf = [this] (int i)
    {
        const auto& r = regions[(size_t) i];
        return xForTime (r.start) + (r.isStartPoint() ? 3.0f : 4.0f);
    };
    // A stable sort keeps regions that start at the same place in list order.
    std::stable_sort (order.begin(), order.end(), [&] (int a, int b) { return placeOf (a) < placeOf (b); });

    g.setFont (font);
    // Minus infinity lets the first label sit at its own place, with no earlier label to push it.
    auto previousRight = -std::numeric_limits<float>::infinity();

    for (size_t k = 0; k < order.size(); ++k)
    {
        const auto i = order[k];
        const auto& r = regions[(size_t) i];
        const auto number = juce::String (i + 1);
        const auto full = r.name.isNotEmpty() ? number + " " + r.name : number;
        // A label starts at its region or 3 px after the previous label, whichever is further
        // right, so labels never overlap.
        const auto left = juce::jmax (previousRight + 3.0f, placeOf (i));

        // The places only move to the right from here, so once one label has no room, the later
        // ones have none either.
        if (left >= right - 4.0f)
            break;

        // The full text has to end 4 px before the next region's place. With a left of 100 and the
        // next at 150 the limit is 146: a text of 40 px fits, while one of 50 px is cut down to
        // the number.
        const auto next = k + 1 < order.size() ? juce::jmax (left, placeOf (order[k + 1])) : right;
        const auto limit = juce::jmin (right, next - 4.0f);
        const auto fits = left + textWidth (font, full) <= limit;
        const auto& shown = fits ? full : number;
        const juce::Rectangle<float> box (left, wave.getY(), textWidth (font, shown) + 1.0f, laneHeight);

        g.setColour (i == selected ? Palette::accentLight : Palette::textMuted);
        g.drawText (shown, box, juce::Justification::centredLeft, false);
        previousRight = box.getRight();

        // When only the number is shown, its box answers with the full text as a tooltip, trimmed
        // to the waveform area.
        if (! fits && r.name.isNotEmpty())
            if (const auto clipped = box.getIntersection (wave); ! clipped.isEmpty())
                tipZones.push_back ({ clipped, full });
    }
}

// Draws what changes with the pointer or the playhead on top of the cached picture, so none of it
// needs a rebuild.
void ListenBar::paintOverlays (juce::Graphics& g) const
{
    const auto plot = plotArea();
    const auto y0 = plot.getY(), ph = plot.getHeight();
    const auto length = duration();

    // The preview of a region being drawn. It waits for dragMoved, so a plain click does not flash
    // a box; times are put in order because the drag may run to the left.
    if (dragMode == 1 && dragMoved)
    {
        const auto a = xForTime (juce::jmin (dragStartTime, dragCurrentTime)), b = xForTime (juce::jmax (dragStartTime, dragCurrentTime));
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        g.fillRect (juce::Rectangle<float> (a, y0, b - a, ph));
        g.setColour (juce::Colours::white);
        juce::Path outline;
        outline.addRectangle (a + 0.5f, y0 + 0.5f, b - a - 1.0f, ph - 1.0f);
        strokeDashed (g, outline, 4.0f, 3.0f, 1.5f);
    }
    else if (dragMode == 0 && hoverPart == 3 && hoverX >= 0.0f && length > 0.0)
    {
        // Over an edge a white line with a grip marks what can be pulled, and over free space a
        // dashed line shows where a click would land. Over the body of a region nothing is added,
        // as the cursor tells enough.
        const auto hit = hitTestRegion (hoverX);

        if (hit.index >= 0 && hit.part != 0)
        {
            const auto& r = regions[(size_t) hit.index];
            const auto x = xForTime (hit.part < 0 ? r.start : r.end);
            const auto gripTop = y0 + ph / 2.0f;
            g.setColour (juce::Colours::white);
            g.fillRect (juce::Rectangle<float> (x - 1.5f, y0, 3.0f, ph));
            g.fillRoundedRectangle ({ x - 4.0f, gripTop - 9.0f, 8.0f, 18.0f }, 3.0f);
            g.setColour (inkOnLight);
            g.fillRect (juce::Rectangle<float> (x - 1.5f, gripTop - 5.0f, 1.0f, 10.0f));
            g.fillRect (juce::Rectangle<float> (x + 0.5f, gripTop - 5.0f, 1.0f, 10.0f));
        }
        else if (hit.index < 0)
        {
            g.setColour (juce::Colours::white.withAlpha (0.7f));
            dashedLine (g, { hoverX, y0, hoverX, y0 + ph }, 3.0f, 3.0f, 1.0f);
        }
    }

    if (listenState.positionSeconds >= 0.0 && length > 0.0 && isReady())
    {
        const auto x = xForTime (listenState.positionSeconds);

        // A solid line with an arrowhead means that the reference is what is being heard. A
        // fainter dashed line marks its position while it is not.
        if (listenState.listeningB)
        {
            g.setColour (juce::Colours::white);
            g.fillRect (juce::Rectangle<float> (x - 1.0f, y0, 2.0f, ph));
            juce::Path head;
            head.addTriangle (x - 5.0f, y0, x + 5.0f, y0, x, y0 + 6.0f);
            g.fillPath (head);
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha (0.55f));
            dashedLine (g, { x, y0, x, y0 + ph }, 3.0f, 3.0f, 1.5f);
        }
    }
}

void ListenBar::paintTimeRow (juce::Graphics& g) const
{
    const auto row = timeRow.toFloat();
    const auto font = Fonts::get (10.0f, 500, 0.0f);
    const auto end = formatTime (reference != nullptr ? duration() : 0.0);
    g.setFont (font);
    g.setColour (Palette::textMuted);
    g.drawText ("0:00", row, juce::Justification::centredLeft, false);
    g.drawText (end, row, juce::Justification::centredRight, false);

    juce::String hint;

    // The first matching case wins, so a reason why nothing can be played hides the hints about
    // clicking.
    if (reference == nullptr)
        hint = "Pick a reference to listen to it here";
    else if (listenState.state == ListenState::captured)
        hint = "Captured references keep only their analysis, so there's no audio to play";
    else if (listenState.state == ListenState::unreadable)
        hint = "This audio file can't be played";
    else if (listenState.state == ListenState::missing)
        hint = "The audio file isn't where it was analysed: "
               + (juce::File::isAbsolutePath (listenState.audioPath) ? juce::File (listenState.audioPath).getFileName()
                                                                     : listenState.audioPath.fromLastOccurrenceOf ("/", false, false));
    else if (pendingRegionStart >= 0.0)
        hint = "Click the waveform where the region should end" + separator + "Esc cancels";
    else
        hint = "click to play from there" + separator + "drag to add a region" + separator;

    // The last hint ends with a separator, and that ending is the sign that the drawn key and its
    // text follow. The other hints do not end with one and stand alone.
    const juce::String keyText ("switches A/B");
    // The 18 px cover the slot of 14 for the key, the gap of 3 after it and the 1 px added to the
    // hint's own box.
    const auto keyHintWidth = textWidth (font, " " + keyText) + 18.0f;
    // The hint is centred, so the room kept free for the end time is taken off both sides. A 600
    // px row with an end time of 24 px leaves 600 - 2 * 36 = 528 px.
    const auto room = row.getWidth() - 2.0f * (textWidth (font, end) + 12.0f);
    auto withKey = hint.endsWith (separator);

    // When space is short the key hint goes first, together with the separator that would
    // otherwise dangle. If even the shorter text is too wide, no hint is drawn.
    if (withKey && textWidth (font, hint) + keyHintWidth > room)
    {
        hint = hint.dropLastCharacters (separator.length());
        withKey = false;
    }

    if (textWidth (font, hint) > room)
        return;

    const auto hintWidth = textWidth (font, hint);
    const auto blockWidth = hintWidth + (withKey ? keyHintWidth : 0.0f);
    auto block = juce::Rectangle<float> (row.getCentreX() - blockWidth / 2.0f, row.getY(), blockWidth, row.getHeight());
    g.drawText (hint, takeLeft (block, hintWidth + 1.0f), juce::Justification::centredLeft, false);

    if (! withKey)
        return;

    const auto slot = takeLeft (block, 14.0f);
    // The key cap is drawn as a small rounded box with a thicker lower edge.
    const juce::Rectangle<float> cap (slot.getCentreX() - 6.5f, row.getCentreY() - 6.5f, 13.0f, 13.0f);
    g.setColour (Palette::textFaint);
    g.drawRoundedRectangle ({ cap.getX() + 0.5f, cap.getY() + 0.5f, 12.0f, 12.0f }, 3.0f, 1.0f);
    g.fillRect (juce::Rectangle<float> (cap.getX() + 1.0f, cap.getY() + 11.5f, 11.0f, 1.0f));
    g.setColour (Palette::textSecondary);
    g.setFont (Fonts::get (9.0f, 700, 0.0f));
    g.drawText ("B", cap, juce::Justification::centred, false);

    takeLeft (block, 3.0f);
    g.setColour (Palette::textMuted);
    g.setFont (font);
    g.drawText (keyText, block, juce::Justification::centredLeft, false);
}

void ListenBar::paintChips (juce::Graphics& g)
{
    // The clip keeps partly scrolled chips inside their row. The saved state puts the old clip
    // back on leaving, so the time bubbles drawn later are not cut off.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (chipRow);

    const auto row = chipRow.toFloat();
    const auto n = (int) regions.size();
    const auto selected = selectedRegionIndex();

    // Runs one past the last region on purpose: index n is the add chip, the same convention as in
    // mouseUp.
    for (int i = 0; i <= n; ++i)
    {
        const auto chip = chipBounds (i);

        // Chips scrolled fully out of the row are skipped, and with them their tooltip zones.
        if (chip.getRight() <= row.getX() || chip.getX() >= row.getRight() || chip.isEmpty())
            continue;

        const auto hovered = hoverPart == 4 && hoverChip == i;
        const auto isSelected = i == selected;
        const auto x = chip.getX(), y = chip.getY(), c = chip.getWidth(), h = chip.getHeight();
        const juce::Rectangle<float> outline (x + 0.5f, y + 0.5f, juce::jmax (c - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));

        g.setColour (isSelected ? Palette::accentLight.withAlpha (0.22f) : juce::Colours::white.withAlpha (0.03f));
        g.fillRoundedRectangle (chip, 9.0f);

        if (i == n)
        {
            g.setColour (hovered ? Palette::accentLight : Palette::hairline.withAlpha (0.25f));
            dashedRoundedOutline (g, outline, 9.0f, 3.0f, 3.0f, 1.0f);
            g.setColour (Palette::accentLight);
            // The icon is centred in the upper 55% of the chip, below a 6 px margin, and the word
            // starts at half height. In a chip 56 px high the icon's top lies about 15 px down and
            // the text begins at 28 px.
            g.strokePath (
                plusIcon(), iconStroke (1.5f),
                juce::AffineTransform::translation (x + (c - 12.0f) / 2.0f, y + 6.0f + (juce::jmax (0.55f * h, 0.0f) - 12.0f) / 2.0f));
            g.setFont (Fonts::get (11.5f, 600, 0.0f));
            g.drawText ("Add", juce::Rectangle<float> (x, y + h / 2.0f, c, h / 2.0f), juce::Justification::centredTop, false);
            continue;
        }

        const auto& r = regions[(size_t) i];
        g.setColour (isSelected ? Palette::accentLight
                     : hovered  ? Palette::accentLight.withAlpha (0.7f)
                                : Palette::hairline.withAlpha (0.12f));
        g.drawRoundedRectangle (outline, 9.0f, 1.0f);

        // Number, name and time take 16, 16 and 12 px, which with the margins of 6 px needs a
        // height of 56. In a lower chip the rows at the bottom shrink first.
        auto text = juce::Rectangle<float> (x + 7.0f, y + 6.0f, juce::jmax (c - 14.0f, 0.0f), juce::jmax (h - 12.0f, 0.0f));
        const auto numberRow = text.removeFromTop (juce::jmin (16.0f, text.getHeight()));
        const auto nameRow = text.removeFromTop (juce::jmin (16.0f, text.getHeight()));
        const auto timeRowArea = text.removeFromTop (juce::jmin (12.0f, text.getHeight()));

        g.setColour (Palette::accentLight);
        g.setFont (Fonts::get (13.0f, 800, 0.0f));
        g.drawText (juce::String (i + 1), numberRow, juce::Justification::centredLeft, false);

        const auto nameFont = Fonts::get (11.5f, 600, 0.0f);
        g.setColour (isSelected ? juce::Colours::white : Palette::textSecondary);
        g.setFont (nameFont);
        g.drawText (r.name, nameRow, juce::Justification::centredLeft, true);

        // The name gets a tooltip when it is wider than its row, with half a pixel of tolerance
        // for rounding. The zone is cut to the visible row, so the hidden part of a scrolled chip
        // does not answer.
        if (textWidth (nameFont, r.name) > nameRow.getWidth() + 0.5f)
            if (const auto clipped = nameRow.getIntersection (row); ! clipped.isEmpty())
                tipZones.push_back ({ clipped, juce::String (i + 1) + " " + r.name });

        g.setColour (Palette::textMuted);
        g.setFont (Fonts::get (9.5f, 500, 0.0f));
        g.drawText (regionTimeLabel (r), timeRowArea, juce::Justification::centredLeft, true);
    }
}

void ListenBar::paintTimeBubbles (juce::Graphics& g) const
{
    const auto plot = plotArea();
    const auto base = plot.getY() - 2.0f;
    const auto left = (float) middleColumn.getX(), widthLimit = (float) middleColumn.getWidth();

    // While a region is being drawn, each edge shows its time and the middle shows the length.
    // mouseDrag clears hoverLabel in this mode, so the ordinary bubble does not compete.
    if (dragMode == 1 && dragMoved)
    {
        const auto lower = juce::jmin (dragStartTime, dragCurrentTime), higher = juce::jmax (dragStartTime, dragCurrentTime);
        const auto a = xForTime (lower), b = xForTime (higher);
        drawTimeBubble (g, formatTime (lower), a, base, left, widthLimit, true);
        drawTimeBubble (g, formatTime (higher), b, base, left, widthLimit, true);
        g.setColour (juce::Colours::white);
        g.setFont (Fonts::get (10.5f, 700, 0.0f));
        g.drawText (formatTime (higher - lower), juce::Rectangle<float> (a, plot.getY(), b - a, plot.getHeight()),
                    juce::Justification::centred, false);
    }
    else if (hoverLabel.isNotEmpty() && hoverX >= 0.0f)
    {
        drawTimeBubble (g, hoverLabel, hoverX, base, left, widthLimit, false);
    }
}

void ListenBar::drawTimeBubble (juce::Graphics& g, const juce::String& text, float centreX, float base, float left, float widthLimit,
                                bool emphasised) const
{
    const auto font = Fonts::get (10.5f, emphasised ? 700 : 500, 0.0f);
    const auto width = textWidth (font, text) + 16.0f;
    const auto top = base - 20.0f;
    // The bubble is centred on its x but held inside the column. With a column from 200 to 600 and
    // a width of 80, a centre of 590 asks for 550 and gets 520. If the bubble is wider than the
    // column, the left edge wins, so the start of the text stays in place.
    const auto x = juce::jmax (left, juce::jmin (centreX - width / 2.0f, left + widthLimit - width));
    const juce::Rectangle<float> box (x, top, width, 20.0f);

    if (emphasised)
    {
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (box, 6.0f);
        g.setColour (inkOnLight);
    }
    else
    {
        // A plain bubble has a dark fill over a dark bar, so a soft shadow, slightly larger and 2
        // px lower, and a thin light outline set it off.
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRoundedRectangle ({ x - 1.0f, top + 2.0f, width + 2.0f, 22.0f }, 7.0f);
        g.setColour (bubbleFill);
        g.fillRoundedRectangle (box, 6.0f);
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        g.drawRoundedRectangle ({ x + 0.5f, top + 0.5f, juce::jmax (width - 1.0f, 0.0f), 19.0f }, 6.0f, 1.0f);
        g.setColour (Palette::textSecondary);
    }

    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, false);
}

} // namespace zizivedi
