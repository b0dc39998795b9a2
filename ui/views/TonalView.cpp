/*
 * Holds the state, layout, dB axis and mouse editing of a view that sets a live mix spectrum
 * against a reference curve. Edits from the controls, menu and pointer take a copy of the View
 * from the store, change it and hand it to applyView, which writes it back, brings the controls
 * into line and recomputes the band figures when crossovers or channel differ. setSpectrum and
 * setReference feed those same figures with new data. updateRange has to be called regularly,
 * since it moves the axis one step per call and also notices solo changes made elsewhere. The
 * mappings between pixels and Hz or dB rest on curveArea, which resized sets.
 */
#include "ui/views/TonalView.h"

#include "library/CurveDisplay.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zizivedi
{
namespace
{

constexpr int numBands = BandLayout::numBands;

// The axis: the grid's ten octaves from 20 Hz.
constexpr double axisLowHz = BandLayout::lowestHz;
// The cast comes before the division, so a band count that is no multiple of bandsPerOctave would
// keep its fraction.
constexpr double axisOctaves = (double) BandLayout::numBands / BandLayout::bandsPerOctave;

// Only the bands and levels curveDisplay names, and none above the ceiling, steer the automatic range.
constexpr float rangeCeilingDb = 200.0f; ///< above this a value is taken as damaged, not as a level
constexpr float rangeMarginBelowDb = 3.0f, rangeMarginAboveDb = 4.5f, rangeStepDb = 6.0f;
constexpr float mixRangeWideningDb = 6.0f; ///< the mix's own range widens the axis by at most this
constexpr int narrowingUpdates = 60;       ///< 2 s at 30 Hz before the axis narrows
// Share of the remaining distance the axis covers per update. A 6 dB jump leaves 5.28 dB after one
// update and comes within restDb after 38.
constexpr float easing = 0.12f;
constexpr float restDb = 0.05f;

// Crossover editing.
constexpr double crossoverRatio = 1.3; ///< least ratio between neighbouring crossovers
// A drag may reach these two values, while a new crossover from a double click must lie strictly
// between them.
constexpr double lowestCrossoverHz = 30.0, highestCrossoverHz = 16000.0;
constexpr size_t maxCrossovers = 5;
constexpr float fineDragFactor = 0.2f; ///< share of the pointer's travel with Shift held
constexpr float crossoverHitPx = 9.0f;

const juce::String responseTooltip ("Fast, Medium, Slow: the last 1, 3 or 10 seconds. Playthrough: everything since you "
                                    "pressed play, measured exactly like the reference; restarts and holds like "
                                    "Integrated loudness.");

/** Crossovers rounded to 5 Hz below 1 kHz, else to 50 Hz, halves away from zero. */
double roundCrossover (double hz)
{
    // The step is chosen from the unrounded value: 998 Hz becomes 1000 in steps of 5, 1020 Hz
    // becomes 1000 in steps of 50, and 1025 Hz goes up to 1050.
    const auto step = hz < 1000.0 ? 5.0 : 50.0;
    return std::round (hz / step) * step;
}

bool sameList (const std::vector<double>& a, const std::vector<double>& b)
{
    // The size test must come first: this form of std::equal reads as many items from b as a holds
    // and would run past the end of a shorter b.
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin());
}

} // namespace

//==================================================================================================
bool TonalView::LayerKey::operator== (const LayerKey& other) const noexcept
{
    // Floats are compared exactly, so even a tiny easing step in rangeLow or rangeHigh makes two
    // keys differ.
    return plotBounds == other.plotBounds && rangeLow == other.rangeLow && rangeHigh == other.rangeHigh && channel == other.channel
           && tilt == other.tilt && smoothingOctaves == other.smoothingOctaves && sameList (crossovers, other.crossovers)
           && showReferenceMedian == other.showReferenceMedian && frozen == other.frozen && curve == other.curve
           && dragIndex == other.dragIndex;
}

//==================================================================================================
TonalView::TonalView (MonitorControls& monitorToUse, ViewStore& viewStoreToUse, ReferenceChoice& choiceToUse)
    : monitor (monitorToUse)
    , viewStore (viewStoreToUse)
    , choice (choiceToUse)
    , view (viewStore.getView())
    , optionsButton ("Smoothing, mix range, reference median", optionsIconPath(), 24.0f, true, 2.0f)
{
    // Nothing measured yet: a frame of zeros (what Freeze keeps before the first frame).
    mixFrame.current.fill (0.0f);
    mixFrame.lower.fill (0.0f);
    mixFrame.upper.fill (0.0f);
    mixFrame.silent = 0;

    // Item ids start at 1 because a JUCE ComboBox uses 0 for no selection. The handlers subtract 1
    // and cast to the enum, and syncControls adds it again, so the order of the items must match
    // the enum's values.
    channelBox.addItemList ({ "Stereo", "Mid", "Side" }, 1);
    responseBox.addItemList ({ "Fast", "Medium", "Slow", "Playthrough" }, 1);
    responseBox.setTooltip (responseTooltip);

    freezeButton.setClickingTogglesState (true);
    freezeButton.setColour (juce::TextButton::buttonOnColourId, Palette::popup);
    freezeButton.setColour (juce::TextButton::textColourOnId, Palette::amber);

    modeControl.onChange = [this] (int i)
    {
        auto v = viewStore.getView();
        v.bandsView = i == 1;
        applyView (v);
    };

    tiltControl.onChange = [this] (int i)
    {
        auto v = viewStore.getView();
        // The clamp keeps a segment index outside 0 to 2 from reading past the tilts that are
        // offered.
        v.tilt = curveDisplay::tilts[juce::jlimit (0, 2, i)];
        applyView (v);
    };

    channelBox.onChange = [this]
    {
        auto v = viewStore.getView();
        v.channel = (ChannelGroup) (channelBox.getSelectedId() - 1);
        applyView (v);
    };

    responseBox.onChange = [this]
    {
        auto v = viewStore.getView();
        v.response = (ResponseMode) (responseBox.getSelectedId() - 1);
        applyView (v);
    };

    optionsButton.onClick = [this] { showOptions(); };

    freezeButton.onClick = [this]
    {
        auto v = viewStore.getView();
        // The button has already toggled itself when onClick runs, so this reads the new state.
        // Switching off clears the flag only; the stored curve stays in the View until the next
        // freeze overwrites it.
        v.frozen = freezeButton.getToggleState();

        if (v.frozen)
            std::copy (mixFrame.current.begin(), mixFrame.current.end(), v.frozenCurve.begin());

        applyView (v);
    };

    for (auto* c :
         std::initializer_list<juce::Component*> { &modeControl, &tiltControl, &channelBox, &responseBox, &optionsButton, &freezeButton })
        addAndMakeVisible (c);

    syncControls();
    refreshBands();
}

TonalView::~TonalView() = default;

//==================================================================================================
void TonalView::syncControls()
{
    view = viewStore.getView();

    // The segmented controls are repainted only when their selection really differs, as
    // syncControls runs after each edit, including each step of a drag.
    if (const auto mode = view.bandsView ? 1 : 0; modeControl.selected != mode)
    {
        modeControl.selected = mode;
        modeControl.repaint();
    }

    // Thresholds rather than equality pick the segment, so a stored tilt that matches no entry
    // exactly still selects one: 3.0 gives segment 1, 4.0 gives segment 2.
    if (const auto tilt = view.tilt < 1.0 ? 0 : (view.tilt < 4.0 ? 1 : 2); tiltControl.selected != tilt)
    {
        tiltControl.selected = tilt;
        tiltControl.repaint();
    }

    // Without dontSendNotification these calls would fire the onChange handlers, which call
    // applyView and so come back here.
    channelBox.setSelectedId ((int) view.channel + 1, juce::dontSendNotification);
    responseBox.setSelectedId ((int) view.response + 1, juce::dontSendNotification);

    freezeButton.setToggleState (view.frozen, juce::dontSendNotification);
    freezeButton.setButtonText (view.frozen ? "Frozen" : "Freeze");
    freezeButton.setTooltip (view.frozen ? "Click again to clear the frozen curve" : "Keep a copy of the current curve to compare against");
}

void TonalView::applyView (View v)
{
    // Both comparisons need the old view and so must run before it is replaced below.
    const auto crossoversChanged = ! sameList (v.crossovers, view.crossovers);
    const auto channelChanged = v.channel != view.channel;

    // The store is written before syncControls, which reads it back: the local copy ends up as
    // whatever the store returns.
    viewStore.setView (v);
    view = std::move (v);
    syncControls();

    // Crossovers and channel are the parts of a View that the band figures depend on. Tilt,
    // smoothing and the display switches need just the repaint.
    if (crossoversChanged || channelChanged)
        refreshBands();

    repaint();
}

void TonalView::refreshBands()
{
    // The map from spectrum bands to crossover bands is built first, because the reference figures
    // and the mix levels are both computed through it.
    bandIndexMap = CrossoverBands::bandIndexMap (view.crossovers);
    const auto n = crossoverBandCount();

    // With no reference, or one without windows, the list is left empty and bandHasStats answers
    // false for each band.
    if (reference != nullptr && ! reference->windowBins.empty())
        referenceStats = CrossoverBands::referenceBandStats (*reference, shownChannel(), bandIndexMap, n);
    else
        referenceStats.clear();

    // The channels lie one after another in the array, so channel 2 starts at 2 * numBands. This
    // also runs on the initial frame of zeros, which is why readers of mixLevels have to check
    // hasMix as well.
    mixLevels = CrossoverBands::bandLevels (mixFrame.current.data() + shownChannel() * numBands, bandIndexMap, n);
}

void TonalView::setSpectrum (const SpectrumSnapshot& frame)
{
    // A frame that shows what is shown already (a silent input, a paused host) repaints nothing.
    const auto sameBands = [] (const auto& a, const auto& b) { return std::memcmp (a.data(), b.data(), sizeof (a)) == 0; };
    // Bytes are compared, not float values: two frames with the same NaN count as equal, where ==
    // would cause a repaint every time. The test must precede the assignments below, which
    // overwrite the old frame and hasMix.
    const auto unchanged = hasMix == (frame.frameCount != 0) && frame.hasRange == mixFrame.hasRange && frame.silent == mixFrame.silent
                           && sameBands (frame.current, mixFrame.current) && sameBands (frame.lower, mixFrame.lower)
                           && sameBands (frame.upper, mixFrame.upper);
    // Stored even if nothing visible changed, so that fields outside the comparison, such as the
    // exact frameCount, stay current.
    mixFrame = frame;
    hasMix = frame.frameCount != 0;

    if (unchanged)
        return;

    // A new frame changes the mix side only; the band map and the reference figures stay valid.
    if (! bandIndexMap.empty())
        mixLevels = CrossoverBands::bandLevels (mixFrame.current.data() + shownChannel() * numBands, bandIndexMap, crossoverBandCount());

    repaintPlotAndStrip();
}

void TonalView::setReference (std::shared_ptr<const ReferenceCurve> curve)
{
    // A null pointer is accepted and means no reference: refreshBands then empties the figures and
    // updateRange passes over the curve.
    reference = std::move (curve);
    refreshBands();
    repaint();
}

void TonalView::repaintPlotAndStrip()
{
    const auto plotEmpty = plotBounds.getWidth() <= 0 || plotBounds.getHeight() <= 0;
    const auto stripEmpty = stripBounds.getWidth() <= 0 || stripBounds.getHeight() <= 0;

    // Plot and strip are close neighbours, so one repaint of their union serves both and includes
    // the small gap between them. An area without size is left out of it.
    if (plotEmpty && ! stripEmpty)
        repaint (stripBounds);
    else if (stripEmpty)
        repaint (plotBounds);
    else
        repaint (plotBounds.getUnion (stripBounds));
}

int TonalView::shownChannel() const noexcept
{
    // The result is used as an array offset, so a stored channel outside 0 to 2 is pulled back
    // into range here.
    return juce::jlimit (0, 2, (int) view.channel);
}

bool TonalView::bandHasStats (int band) const noexcept
{
    if (band < 0 || band >= (int) referenceStats.size())
        return false;

    const auto& s = referenceStats[(size_t) band];
    // All three percentiles must be finite, since getTooltip subtracts p50 from the other two and
    // one bad value would spoil the text.
    return std::isfinite (s.p10) && std::isfinite (s.p50) && std::isfinite (s.p90);
}

//==================================================================================================
void TonalView::updateRange()
{
    // The solo band can change without this view being told, so it is polled on each update and
    // compared with the one last shown.
    if (const auto solo = monitor.getSoloBand(); solo != shownSoloBand)
    {
        shownSoloBand = solo;
        repaint();
    }

    const auto c = shownChannel();
    const auto& steersRange = curveDisplay::rangeBands();

    const auto widen = [this, &steersRange] (const float* curve, float& lo, float& hi)
    {
        // The curve goes through the current smoothing and tilt first, so the axis fits the levels
        // as displayed and not the raw ones. scratch is overwritten by each call.
        displayCurve (curve, scratch.data());

        for (int i = 0; i < numBands; ++i)
        {
            const auto v = scratch[(size_t) i];

            if (steersRange[(size_t) i] && v > curveDisplay::rangeFloorDb && v <= rangeCeilingDb) // NaN never passes
            {
                lo = std::min (lo, v);
                hi = std::max (hi, v);
            }
        }
    };

    // Start values that any accepted level replaces. With no level, or a single one where lo
    // equals hi, the test hi > lo fails and the targets stay as they are.
    auto lo = 1e9f, hi = -1e9f;

    if (reference != nullptr)
    {
        widen (reference->curves.data() + ReferenceCurve::curveIndex (c, 0, 0), lo, hi);
        widen (reference->curves.data() + ReferenceCurve::curveIndex (c, 2, 0), lo, hi);
    }

    if (hasMix)
        widen (mixFrame.current.data() + c * numBands, lo, hi);

    if (hi > lo && hasMix && view.showMixRange && mixFrame.hasRange != 0)
    {
        // Starting from lo and hi means the mix range can widen the axis but not shrink it. With
        // lo at -50 and lo2 at -70 the result is -56, the full 6 dB; with hi at -10 and hi2 at -8
        // it is -8.
        auto lo2 = lo, hi2 = hi;
        widen (mixFrame.lower.data() + c * numBands, lo2, hi2);
        widen (mixFrame.upper.data() + c * numBands, lo2, hi2);
        lo = std::max (lo - mixRangeWideningDb, lo2);
        hi = std::min (hi + mixRangeWideningDb, hi2);
    }

    if (hi > lo)
    {
        // The ends snap outward to multiples of 6 dB after the margin is added: lo -47 gives -50
        // and then -54, hi -10 gives -5.5 and then 0.
        const auto wantedLow = std::floor ((lo - rangeMarginBelowDb) / rangeStepDb) * rangeStepDb;
        const auto wantedHigh = std::ceil ((hi + rangeMarginAboveDb) / rangeStepDb) * rangeStepDb;

        // A new reference, channel or tilt, or a mix appearing or vanishing, makes the old targets
        // meaningless. They are replaced at once without the narrowing delay, though the visible
        // axis still eases towards them.
        if (reference.get() != rangeKeyCurve || c != rangeKeyChannel || view.tilt != rangeKeyTilt || hasMix != rangeKeyHasMix)
        {
            rangeKeyCurve = reference.get();
            rangeKeyChannel = c;
            rangeKeyTilt = view.tilt;
            rangeKeyHasMix = hasMix;
            targetLow = wantedLow;
            targetHigh = wantedHigh;
            narrowCountLow = narrowCountHigh = 0;
        }
        else
        {
            // Widen at once; narrow only after a run of updates that all ask for it.
            const auto follow = [] (float wanted, float& target, int& count, bool widens)
            {
                // Exact comparison works because both values are whole multiples of the same step.
                if (wanted == target)
                {
                    count = 0;
                }
                else if (widens)
                {
                    target = wanted;
                    count = 0;
                }
                else if (count >= narrowingUpdates - 1)
                {
                    // Counts 0 to 58 wait and the 60th such update in a row lands here. The latest
                    // wanted value is taken, even if earlier ones in the run differed.
                    target = wanted;
                    count = 0;
                }
                else
                {
                    ++count;
                }
            };

            // Each end keeps its own count, so one can widen while the other waits. Widening means
            // down for the low end and up for the high end.
            follow (wantedLow, targetLow, narrowCountLow, wantedLow < targetLow);
            follow (wantedHigh, targetHigh, narrowCountHigh, wantedHigh > targetHigh);
        }
    }

    // This stands outside the level test, so an axis in motion still arrives after the levels have
    // gone. Both ends move while either is more than restDb off, and then repainting stops.
    if (std::abs (rangeLow - targetLow) > restDb || std::abs (rangeHigh - targetHigh) > restDb)
    {
        rangeLow += (targetLow - rangeLow) * easing;
        rangeHigh += (targetHigh - rangeHigh) * easing;
        repaint (plotBounds);
    }
}

//==================================================================================================
float TonalView::xForFrequency (double hz) const noexcept
{
    // Each octave gets the same width, so on ten octaves from 20 Hz, 640 Hz sits in the middle.
    // The frequency must be above zero for the logarithm.
    return curveArea.getX() + curveArea.getWidth() * (float) (std::log2 (hz / axisLowHz) / axisOctaves);
}

double TonalView::frequencyForX (float x) const noexcept
{
    // Before the first layout, or in a very narrow window, the width is zero and the division
    // below would fail.
    if (curveArea.getWidth() <= 0.0f)
        return axisLowHz;

    // The inverse of xForFrequency. x is not clamped, so a pointer outside the area gives a
    // frequency beyond the axis and callers must limit it.
    return axisLowHz * std::pow (2.0, axisOctaves * (x - curveArea.getX()) / curveArea.getWidth());
}

float TonalView::yForDb (float db) const noexcept
{
    // Pixels grow downwards, so rangeHigh is at the top: on an axis from -60 to 0, a level of -15
    // lies a quarter of the way down. The two ends must differ.
    return curveArea.getY() + curveArea.getHeight() * (rangeHigh - db) / (rangeHigh - rangeLow);
}

void TonalView::displayCurve (const float* input, float* output) const noexcept
{
    curveDisplay::displayCurve (input, output, view.smoothingOctaves, view.tilt);
}

juce::Rectangle<float> TonalView::cardBounds (int i) const noexcept
{
    // n crossovers make n + 1 cards with 6 px between them. A strip 624 px wide with 3 crossovers
    // gives cards of 151.5 px, and card 2 starts 315 px in.
    const auto crossovers = (float) view.crossovers.size();
    const auto w = ((float) stripBounds.getWidth() - 6.0f * crossovers) / (crossovers + 1.0f);
    return { (float) stripBounds.getX() + (float) i * (w + 6.0f), (float) stripBounds.getY(), w, (float) stripBounds.getHeight() };
}

juce::Rectangle<float> TonalView::soloButtonBounds (int i) const noexcept
{
    const auto card = cardBounds (i);
    return { card.getX() + card.getWidth() - 25.0f, (float) stripBounds.getY() + 6.0f, 17.0f, 15.0f };
}

juce::String TonalView::formatHz (double hz)
{
    if (hz >= BandLayout::edgeHz (BandLayout::numBands))
        hz = 20000.0; // the top of the axis reads as the round figure

    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz));

    const auto tens = (juce::int64) std::llround (hz / 10.0); // the value in units of 10 Hz

    // Whole units of 10 Hz make these tests exact: 2000 Hz is 200 units and reads 2k, 2500 Hz is
    // 250 and reads 2.5k, 1250 Hz is 125 and reads 1.25k.
    if (tens % 100 == 0)
        return juce::String (tens / 100) + "k";

    return juce::String ((double) tens / 100.0, tens % 10 == 0 ? 1 : 2) + "k";
}

juce::String TonalView::formatDb (float db)
{
    if (! std::isfinite (db))
        return juce::String::charToString (0x2014);

    if (db == 0.0f)
        db = 0.0f; // no "-0.0"

    const auto text = juce::String (db, 1);
    // Zero and above get a plus sign, as in +2.5 or +0.0, and the hyphen of a negative number
    // becomes a true minus sign.
    return (db >= 0.0f ? "+" + text : text).replace ("-", juce::String::charToString (0x2212));
}

//==================================================================================================
void TonalView::resized()
{
    // The local View is refreshed first because refreshBands reads the crossovers and channel from
    // it.
    syncControls();
    refreshBands();

    const auto x = 0, y = 0, W = getWidth(), H = getHeight();

    const auto h = std::min (std::max (H - 20, 0), 30);
    headerRow = { x + 42, y + 10, std::max (W - 52, 0), h };

    const auto controlY = y + 12, controlHeight = std::max (h - 4, 0);
    auto left = headerRow.getX();
    auto rest = headerRow.getWidth();

    // Cuts the next piece from the left of the header. Once the row is used up it returns zero
    // widths, so in a narrow window the later controls collapse instead of overlapping.
    const auto take = [&] (int wanted)
    {
        const auto w = std::min (wanted, rest);
        const auto at = left;
        left += w;
        rest -= w;
        return juce::Rectangle<int> (at, controlY, w, controlHeight);
    };

    modeControl.setBounds (take (modeControl.getIdealWidth()));
    take (12 + 32); // the "TILT" label
    tiltControl.setBounds (take (tiltControl.getIdealWidth()));
    take (10);
    channelBox.setBounds (take (86));
    take (8);
    responseBox.setBounds (take (112));

    const auto responseRight = left;
    const auto r = rest;
    const auto o = std::min (r, 28);
    // The button keeps its 28 px even when less is left, and is then centred on the remainder. The
    // gap and the Freeze button share what lies to its left: with 60 px remaining, Freeze gets 24.
    optionsButton.setBounds (responseRight + (r - o) - (28 - o) / 2, headerRow.getY() + (h - 26) / 2, 28, 26);
    const auto gap = std::min (r - o, 8);
    const auto freezeRight = responseRight + r - o - gap;
    const auto freezeWidth = std::min (72, std::max (0, freezeRight - responseRight));
    freezeButton.setBounds (freezeRight - freezeWidth, controlY, freezeWidth, controlHeight);

    // The height below the header goes to a gap, then the strip, and last the plot, so a low
    // window squeezes the plot first. At a height of 500 the plot runs from 44 to 424 and the
    // strip from 432 to 490.
    const auto p = std::max (H - 20, 0) - h;
    const auto g1 = std::min (p, 4);
    const auto plotTop = y + 10 + h + g1;
    const auto s = std::min (p - g1, 58);
    auto q = p - g1 - s;
    // The strip is placed before q loses its 8 px, and that is what leaves the gap under the plot.
    stripBounds = { x + 42, plotTop + q, std::max (W - 52, 0), s };
    q -= std::min (q, 8);
    plotBounds = { x, plotTop, std::max (W, 0), q };

    // Insets of 34 px above and 24 px below the curves. The left and right edges match those of
    // the strip.
    curveArea = { (float) x + 42.0f, (float) plotTop + 34.0f, (float) std::max (std::max (W, 0) - 52, 0),
                  (float) std::max (plotBounds.getHeight() - 58, 0) };
}

//==================================================================================================
void TonalView::showOptions()
{
    optionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton).withMinimumWidth (190));
}

juce::PopupMenu TonalView::optionsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    // The menu is shown asynchronously, so the view may be deleted while it is open. The actions
    // check this pointer before they touch anything.
    juce::Component::SafePointer<TonalView> safe (this);

    // Each action works on a fresh copy of the model's View.
    const auto change = [safe] (std::function<void (View&)> edit)
    {
        return [safe, edit]
        {
            if (safe == nullptr)
                return;

            auto v = safe->viewStore.getView();
            edit (v);
            safe->applyView (v);
        };
    };

    menu.addSectionHeader ("Smoothing");

    const std::pair<const char*, double> smoothings[] = {
        { "1/3 octave", 1.0 / 3.0 }, { "1 octave", 1.0 }, { "2 octaves", 2.0 }, { "3 octaves", 3.0 }
    };

    // The tick allows a small difference because a third of an octave has no exact binary value.
    // The entries lie far enough apart that no two can be ticked together.
    for (const auto& [name, octaves] : smoothings)
        menu.addItem (juce::PopupMenu::Item (name)
                          .setTicked (std::abs (view.smoothingOctaves - octaves) < 0.01)
                          .setAction (change ([o = octaves] (View& v) { v.smoothingOctaves = o; })));

    menu.addSeparator();

    const std::pair<const char*, bool View::*> toggles[] = {
        { "Show mix range", &View::showMixRange },
        { "Show reference median", &View::showReferenceMedian },
        { "Show delta area", &View::showDeltaArea },
    };

    // The action flips the flag as it stands when the item is chosen, not as it was when the menu
    // was built.
    for (const auto& [name, field] : toggles)
        menu.addItem (juce::PopupMenu::Item (name).setTicked (view.*field).setAction (change ([f = field] (View& v) { v.*f = ! (v.*f); })));

    menu.addSeparator();

    // The defaults come from a freshly built View, so they are defined in one place. The item is
    // disabled while the list already equals them.
    const auto defaults = View().crossovers;
    menu.addItem (juce::PopupMenu::Item ("Reset bands to default")
                      .setEnabled (! sameList (view.crossovers, defaults))
                      .setAction (change ([defaults] (View& v) { v.crossovers = defaults; })));
    return menu;
}

//==================================================================================================
int TonalView::bandAt (juce::Point<float> p) const
{
    for (int i = 0; i < crossoverBandCount(); ++i)
        if (soloButtonBounds (i).expanded (3.0f).contains (p))
            return i;

    // Entry i of these rectangles stands for band i, just as with the cards. Both sets get 3 px of
    // tolerance, and the cards are tried first.
    for (size_t i = 0; i < soloHitRects.size(); ++i)
        if (soloHitRects[i].expanded (3.0f).contains (p))
            return (int) i;

    return -1;
}

int TonalView::crossoverAt (juce::Point<float> p) const
{
    // Crossovers can be grabbed from the top edge of the plot down to the bottom of the curves,
    // but not in the bands view.
    if (view.bandsView || p.y > curveArea.getBottom() || p.y < (float) plotBounds.getY())
        return -1;

    auto best = -1;
    // Starting from the hit distance makes it the limit as well: a line must be less than 9 px
    // away, the nearest wins, and a tie goes to the lower index.
    auto bestDistance = crossoverHitPx;

    for (size_t j = 0; j < view.crossovers.size(); ++j)
    {
        const auto distance = std::abs (xForFrequency (view.crossovers[j]) - p.x);

        if (distance < bestDistance)
        {
            best = (int) j;
            bestDistance = distance;
        }
    }

    return best;
}

void TonalView::mouseMove (const juce::MouseEvent& e)
{
    hovering = true;
    mousePos = e.position;

    if (const auto over = bandAt (mousePos) >= 0; over != overSoloButton)
    {
        overSoloButton = over;
        repaintPlotAndStrip();
    }

    // The same priority as in mouseDown, solo button before crossover, so the cursor announces
    // what a click will do.
    if (overSoloButton)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else if (crossoverAt (mousePos) >= 0)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (curveArea.contains (mousePos) && ! view.bandsView)
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);

    repaint (plotBounds);
}

void TonalView::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint (plotBounds);
}

void TonalView::mouseDown (const juce::MouseEvent& e)
{
    if (const auto band = bandAt (e.position); band >= 0)
    {
        // Clicking the band that is already soloed passes -1, which turns solo off. The result is
        // read back into shownSoloBand so that updateRange does not see it as a change and repaint
        // again.
        monitor.setSoloBand (band == monitor.getSoloBand() ? -1 : band);
        shownSoloBand = monitor.getSoloBand();
        repaint();
        dragIndex = -1;
        return;
    }

    dragIndex = crossoverAt (e.position);

    if (dragIndex >= 0)
    {
        // The starting point is kept because a drag with Shift is measured from here and not from
        // the previous event.
        dragStartX = e.position.x;
        dragStartHz = view.crossovers[(size_t) dragIndex];
    }
}

void TonalView::mouseDrag (const juce::MouseEvent& e)
{
    if (dragIndex < 0)
        return;

    auto v = viewStore.getView();
    const auto i = (size_t) dragIndex;

    if (i >= v.crossovers.size())
        return; // the list changed under the drag

    const auto x = e.mods.isShiftDown() ? xForFrequency (dragStartHz) + (e.position.x - dragStartX) * fineDragFactor : e.position.x;
    // The neighbours set the limits: with crossovers at 200, 1000 and 4000 Hz, the middle one can
    // go from 260 to about 3077 Hz before rounding. A missing neighbour is replaced by the fixed
    // end of the range.
    const auto lower = i > 0 ? v.crossovers[i - 1] * crossoverRatio : lowestCrossoverHz;
    const auto upper = i + 1 < v.crossovers.size() ? v.crossovers[i + 1] / crossoverRatio : highestCrossoverHz;

    auto f = frequencyForX (x);

    if (f < lower)
        f = lower;
    else if (f > upper)
        f = upper;

    v.crossovers[i] = roundCrossover (f);
    applyView (v);
}

void TonalView::mouseUp (const juce::MouseEvent&)
{
    if (dragIndex >= 0)
    {
        dragIndex = -1;
        repaint();
    }
}

void TonalView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Reaches 34 px above and below the curves. crossoverAt finds nothing below them, so a double
    // click there can add a crossover but not remove one.
    const juce::Rectangle<float> area (curveArea.getX(), curveArea.getY() - 34.0f, curveArea.getWidth(), curveArea.getHeight() + 68.0f);

    if (view.bandsView || ! area.contains (e.position))
        return;

    auto v = viewStore.getView();

    if (const auto i = crossoverAt (e.position); i >= 0)
    {
        // The last crossover cannot be removed, so at least two bands remain. The index came from
        // the local view, hence the check against the size of the fresh copy.
        if (v.crossovers.size() > 1 && (size_t) i < v.crossovers.size())
            v.crossovers.erase (v.crossovers.begin() + i);
    }
    else if (v.crossovers.size() < maxCrossovers)
    {
        const auto h = roundCrossover (frequencyForX (e.position.x));
        // Larger over smaller tests the spacing on both sides alike. Next to 1000 Hz, 1300 is
        // refused because the ratio must exceed 1.3, while 1350 and 750 are accepted.
        const auto apart = std::all_of (v.crossovers.begin(), v.crossovers.end(),
                                        [h] (double c) { return std::max (h, c) / std::min (h, c) > crossoverRatio; });

        if (h > lowestCrossoverHz && h < highestCrossoverHz && apart)
        {
            v.crossovers.push_back (h);
            // The list must stay ascending, since mouseDrag takes the entries beside an index as
            // its lower and upper neighbours.
            std::sort (v.crossovers.begin(), v.crossovers.end());
        }
    }

    applyView (v);
}

juce::String TonalView::getTooltip()
{
    // No mouse event is passed in here, so the pointer's position is asked for directly.
    const auto p = getMouseXYRelative().toFloat();

    if (const auto band = bandAt (p); band >= 0)
        return band == monitor.getSoloBand() ? "Solo on: you hear only this band. Click to hear everything again."
                                             : "Solo: hear only this band (one band at a time; meters still read everything).";

    if (view.bandsView)
        return {};

    if (p.y < (float) stripBounds.getY() || p.y >= (float) stripBounds.getBottom())
        return {};

    const auto names = CrossoverBands::bandNames (crossoverBandCount());

    for (int i = 0; i < crossoverBandCount(); ++i)
    {
        const auto card = cardBounds (i);

        // A pointer in the gap between two cards matches neither, and the tooltip stays empty.
        if (p.x < card.getX() || p.x >= card.getRight())
            continue;

        if (bandHasStats (i) && i < (int) mixLevels.size() && hasMix && std::isfinite (mixLevels[(size_t) i]))
        {
            const auto& s = referenceStats[(size_t) i];
            // All figures are relative to the reference's median: with p10 -34, p50 -30, p90 -27
            // and the mix at -28, the text gives +2.0, then a range from −4.0 to +3.0.
            return names[i] + ": your mix is " + formatDb (mixLevels[(size_t) i] - s.p50)
                   + " dB from the reference's median in this band. The reference itself usually stays between " + formatDb (s.p10 - s.p50)
                   + " and " + formatDb (s.p90 - s.p50) + " dB of that median.";
        }

        return names[i] + ": your mix against the reference in this band, once both are there.";
    }

    return {};
}

} // namespace zizivedi
