/*
 * Runs the meters panel: it lays out the areas, polls the feed for readings, moves needles and
 * peak bars and keeps the vectorscope image. Readings enter through onFrame, or through pollIfIdle
 * when frames stop, and applyReadings decides which areas need repainting. tick lets peaks fall
 * and fades the scope, into which pushScope draws new points. User choices take another path: a
 * handler edits a fresh copy of the stored view and applyView saves it, syncs the controls and
 * lays out again. The member view is a cached copy of that store.
 */
#include "ui/views/MetersView.h"

#include "library/LibraryService.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace zizivedi
{
namespace
{

constexpr float aes17OffsetDb = 3.0103f; ///< RMS of a full-scale sine: 0 dB instead of -3.01
// Both limits lie slightly under a whole number of 60 Hz frames, so jitter does not lose a frame:
// at 60 Hz each 16.7 ms frame passes the 15.2 ms limit, and every second one, at 33.3 ms, passes
// the 30.3 ms limit.
constexpr double vuFrameInterval = 1.0 / 66.0, barFrameInterval = 1.0 / 33.0;
constexpr double idleAfterSeconds = 0.25;

bool sameScopePixels (const juce::Image& a, const juce::Image& b)
{
    // Size and format must match first, or the row comparison below could read past the smaller
    // image.
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    // Only the pixel bytes of a row are compared, because a line may be followed by padding with
    // arbitrary content.
    const auto rowBytes = (size_t) (da.width * da.pixelStride);

    for (int y = 0; y < da.height; ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), rowBytes) != 0)
            return false;

    return true;
}

/** Copies the pixels of an image into a kept one, which is made only when it has none or another size. */
void keepScopePixels (const juce::Image& image, juce::Image& kept)
{
    // The pixels are copied because assigning a juce::Image only shares them; the kept image would
    // then follow each later fade and always compare equal.
    if (! kept.isValid() || kept.getBounds() != image.getBounds() || kept.getFormat() != image.getFormat())
        kept = juce::Image (image.getFormat(), image.getWidth(), image.getHeight(), false);

    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly), to (kept, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < from.height; ++y)
        std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (from.width * from.pixelStride));
}
constexpr double loudnessRepaintSeconds = 0.095;
constexpr double longestFrameInterval = 0.1;
constexpr double needleTimeConstant = 0.015;
// The needle range reaches one VU past each end of the face scale.
constexpr float needleRestVu = -21.0f, needleTopVu = 4.0f, needleSnapVu = 0.005f;
constexpr float peakFallDbPerSecond = 20.0f;
constexpr float vuCalibrations[] = { -20.0f, -18.0f, -14.0f, -12.0f, -8.0f, 0.0f };
constexpr int menuMinimumWidth = 220;

/** The first 38 values, bit for bit: blockCount, the last, changes with every block. */
bool sameMeasurement (const MeterReadings& a, const MeterReadings& b) noexcept
{
    // Comparing bits makes identical NaNs equal, where == would report a change each time. It
    // relies on blockCount staying the last member: a field placed after it would go unnoticed.
    return std::memcmp (&a, &b, offsetof (MeterReadings, blockCount)) == 0;
}

bool sameFloat (float a, float b) noexcept
{
    // NaN is used for "not set", and plain == would make two unset values differ.
    return a == b || (std::isnan (a) && std::isnan (b));
}

juce::Path chevron (bool pointingDown)
{
    auto path = juce::Drawable::parseSVGPath ("M6 3.5 10.5 8 6 12.5");

    if (pointingDown)
    {
        // The path points right; a quarter turn clockwise about its own centre makes it point down
        // without shifting it.
        const auto b = path.getBounds();
        path.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, b.getCentreX(), b.getCentreY()));
    }

    return path;
}

} // namespace

//==================================================================================================
bool MetersView::StaticLayerKey::operator== (const StaticLayerKey& o) const noexcept
{
    // A setting that alters what is drawn in the static layer has to be added both here and in
    // currentKey, or a change to it will not make the keys differ.
    return bounds == o.bounds && vuView == o.vuView && combinedBars == o.combinedBars && vuPeakMode == o.vuPeakMode
           && vuLongTerm == o.vuLongTerm && stereoCollapsed == o.stereoCollapsed && meterScale == o.meterScale
           && sameFloat (viewCalibrationDb, o.viewCalibrationDb) && sameFloat (settingsCalibrationDb, o.settingsCalibrationDb)
           && sameFloat (rmsOffset, o.rmsOffset) && referenceShown == o.referenceShown && curve == o.curve;
}

//==================================================================================================
MonoButton::MonoButton()
    : juce::TextButton ("Mono")
{
    // The button flips its state before onClick runs, so the handler reads the new state from
    // getToggleState.
    setClickingTogglesState (true);
    setTooltip ("Sum the output to mono so you can listen for phase problems. Meters still measure the stereo mix.");
}

MonoButton::~MonoButton() = default;

int MonoButton::preferredWidth()
{
    return juce::roundToInt (textWidth (Fonts::get (11.0f, 600, 0.0f), "Mono") + 40.0f);
}

MetersView::RegionTag::RegionTag() = default;
MetersView::RegionTag::~RegionTag() = default;

//==================================================================================================
MetersView::MetersView (LiveFeed& feedToUse, MonitorControls& monitorToUse, ViewStore& viewStoreToUse, HostServices& hostToUse)
    : clock ([] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; })
    , feed (feedToUse)
    , monitor (monitorToUse)
    , viewStore (viewStoreToUse)
    , host (hostToUse)
    , view (viewStore.getView())
    , optionsButton ("Meter options", optionsIconPath(), 24.0f, true, 2.0f)
    , collapseButton ("Collapse Stereo", chevron (false), 16.0f, true, 2.0f)
    , vblank (this, [this] { onFrame (clock()); })
{
    // The handlers start from the store's view and not from the cached one, so a field changed
    // elsewhere in the meantime is not written back with an old value.
    showReferenceToggle.onClick = [this]
    {
        auto v = viewStore.getView();
        v.showReference = showReferenceToggle.getToggleState();
        applyView (v);
        updateRegionTagVisibility();
    };

    viewSelector.onChange = [this] (int i)
    {
        auto v = viewStore.getView();
        v.vuView = i == 1;
        applyView (v);
    };

    vuModeSelector.onChange = [this] (int i)
    {
        auto v = viewStore.getView();
        v.vuPeakMode = i == 1;
        applyView (v);
    };

    scaleButton.onClick = [this] { showScaleMenu(); };
    optionsButton.onClick = [this] { showOptions(); };

    collapseButton.onClick = [this]
    {
        auto v = viewStore.getView();
        v.stereoCollapsed = ! v.stereoCollapsed;
        applyView (v);
    };

    monoButton.onClick = [this] { monitor.setMono (monoButton.getToggleState()); };
    // Without a notification the click handler does not run, so taking over the monitor's state
    // does not write it back.
    monoButton.setToggleState (monitor.isMono(), juce::dontSendNotification);

    // The tag is added hidden; updateRegionTagVisibility shows it once there is both a name and a
    // shown reference.
    addChildComponent (regionTag);

    for (auto* c : std::initializer_list<juce::Component*> { &showReferenceToggle, &viewSelector, &vuModeSelector, &scaleButton,
                                                             &optionsButton, &collapseButton, &monoButton })
    {
        // Each control keeps its painted image, so frequent meter repaints behind it need not run
        // its paint code again.
        c->setBufferedToImage (true);
        addAndMakeVisible (c);
    }

    // The image persists between paints, since pushScope adds points and tick fades them in place.
    // It starts fully transparent.
    scopeImage = juce::Image (juce::Image::ARGB, MeterDrawing::scopeImageSize, MeterDrawing::scopeImageSize, true);
    syncControls();
}

MetersView::~MetersView() = default;

//==================================================================================================
std::vector<MetersView::ScaleChoice> MetersView::scaleChoices() const
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    // The position in this list is what view.meterScale stores, so the four fixed entries must
    // keep their order and streaming targets start at index 4. The last three values are K zero,
    // target loudness and target true peak, NaN where they do not apply. The literals are split
    // after the minus sign because a hex escape would otherwise swallow the digits that follow it.
    std::vector<ScaleChoice> list {
        { "dBFS", "Peak and RMS", "Full scale, 0 = digital maximum", nan, nan, nan },
        { "K-20", "K-System",
          juce::String::fromUTF8 ("0 = \xe2\x88\x92"
                                  "20 dBFS \xc2\xb7 film, classical"),
          -20.0f, nan, nan },
        { "K-14", "K-System",
          juce::String::fromUTF8 ("0 = \xe2\x88\x92"
                                  "14 dBFS \xc2\xb7 pop, rock"),
          -14.0f, nan, nan },
        { "K-12", "K-System",
          juce::String::fromUTF8 ("0 = \xe2\x88\x92"
                                  "12 dBFS \xc2\xb7 broadcast"),
          -12.0f, nan, nan },
    };

    for (const auto& target : host.getLibraryService().getSettings().streamingTargets)
    {
        const auto loudness = (float) target.loudness, truePeak = (float) target.truePeak;
        list.push_back ({ target.name, "Streaming targets",
                          formatMeterValue (loudness, 1, false) + " LUFS " + juce::String::fromUTF8 ("\xc2\xb7 ")
                              + formatMeterValue (truePeak, 1, false) + " dBTP",
                          nan, loudness, truePeak });
    }

    return list;
}

MetersView::ScaleChoice MetersView::currentScale() const
{
    auto list = scaleChoices();
    // A stored index can outlast a streaming target that was removed: index 6 in a list of five
    // gives the last entry, 4. The fixed entries keep the list from being empty.
    return list[(size_t) juce::jlimit (0, (int) list.size() - 1, view.meterScale)];
}

float MetersView::rmsOffset() const
{
    return host.getLibraryService().getSettings().rmsAes17 ? aes17OffsetDb : 0.0f;
}

float MetersView::vuCalibration() const
{
    // A finite calibration in the view overrides the one from the settings.
    return std::isfinite (view.vuCalibrationDb) ? view.vuCalibrationDb : host.getLibraryService().getSettings().vuCalibrationDb;
}

MetersView::StaticLayerKey MetersView::currentKey() const
{
    // Collects the inputs of the static layer for comparison with an earlier key. The curve is
    // recorded by its address only, so a different curve must be a different object to count as a
    // change.
    StaticLayerKey key;
    key.bounds = getLocalBounds();
    key.vuView = view.vuView;
    key.combinedBars = view.combinedBars;
    key.vuPeakMode = view.vuPeakMode;
    key.vuLongTerm = view.vuLongTerm;
    key.stereoCollapsed = view.stereoCollapsed;
    key.meterScale = view.meterScale;
    key.viewCalibrationDb = view.vuCalibrationDb;
    key.settingsCalibrationDb = host.getLibraryService().getSettings().vuCalibrationDb;
    key.rmsOffset = rmsOffset();
    key.referenceShown = referenceShown();
    key.curve = reference.get();
    return key;
}

//==================================================================================================
void MetersView::syncControls()
{
    // Loads the stored view into the cache and then brings the controls in line without firing
    // their handlers, which would call applyView again and recurse.
    view = viewStore.getView();

    showReferenceToggle.setToggleState (view.showReference, juce::dontSendNotification);
    showReferenceToggle.setColour (juce::ToggleButton::textColourId, view.showReference ? Palette::accentLight : Palette::textSecondary);

    // The selector is repainted only on a real change, as this runs on each layout. Writing the
    // field directly needs the explicit repaint.
    if (const auto i = view.vuView ? 1 : 0; viewSelector.selected != i)
    {
        viewSelector.selected = i;
        viewSelector.repaint();
    }

    if (const auto i = view.vuPeakMode ? 1 : 0; vuModeSelector.selected != i)
    {
        vuModeSelector.selected = i;
        vuModeSelector.repaint();
    }

    // These two controls share one slot in the control row, so exactly one of them may be visible.
    vuModeSelector.setVisible (view.vuView);
    scaleButton.setVisible (! view.vuView);
    scaleButton.setButtonText ("Scale: " + currentScale().name);

    collapseButton.setTooltip (view.stereoCollapsed ? "Expand Stereo" : "Collapse Stereo");
    collapseButton.icon = chevron (! view.stereoCollapsed);
    collapseButton.repaint();

    if (const auto mono = monitor.isMono(); monoButton.getToggleState() != mono)
        monoButton.setToggleState (mono, juce::dontSendNotification);
}

void MetersView::applyView (const View& v)
{
    // The store must be written first: syncControls reloads the cached view from it and would
    // otherwise bring back the old values. The layout follows because collapsing the stereo
    // section moves the other areas.
    viewStore.setView (v);
    view = v;
    syncControls();
    resized();
    repaintArea (getLocalBounds());
}

void MetersView::setRegionTag (const juce::String& name, const juce::String& caption)
{
    regionName = name;
    regionTag.caption = caption;
    regionTag.setTooltip (name);
    regionTag.repaint();
    updateRegionTagVisibility();
}

void MetersView::updateRegionTagVisibility()
{
    // Depends on the name and on the reference, so it has to be called after a change to either;
    // resized calls it as well.
    regionTag.setVisible (regionName.isNotEmpty() && referenceShown());
}

void MetersView::repaintArea (juce::Rectangle<int> area)
{
    // The observer receives the same rectangle just before the repaint is requested. New repaints
    // of the view's own areas should go through here so that it sees them too.
    if (repaintObserver)
        repaintObserver (area);

    repaint (area);
}

//==================================================================================================
juce::PopupMenu MetersView::scaleMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    const auto list = scaleChoices();

    for (size_t i = 0; i < list.size(); ++i)
    {
        // A header appears whenever the group differs from the previous entry, so entries of one
        // group must be adjacent in scaleChoices.
        if (i == 0 || list[i].group != list[i - 1].group)
            menu.addSectionHeader (list[i].group);

        juce::PopupMenu::Item item (list[i].name + "\n" + list[i].description);
        item.setTicked ((int) i == view.meterScale);
        item.setAction (
            [this, i]
            {
                auto v = viewStore.getView();
                v.meterScale = (int) i;
                applyView (v);
            });
        menu.addItem (std::move (item));
    }

    return menu;
}

juce::PopupMenu MetersView::optionsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    const auto add = [&menu] (const juce::String& text, bool ticked, std::function<void()> action)
    {
        juce::PopupMenu::Item item (text);
        item.setTicked (ticked);
        item.setAction (std::move (action));
        menu.addItem (std::move (item));
    };

    // Wraps an edit of one field into a menu action. The view is read when the item is chosen, not
    // when the menu is built, so changes made while the menu is open survive.
    const auto change = [this] (auto edit)
    {
        return [this, edit]
        {
            auto v = viewStore.getView();
            edit (v);
            applyView (v);
        };
    };

    menu.addSectionHeader ("Bar style");
    add ("Split (RMS outside, peak inside)", ! view.combinedBars, change ([] (View& v) { v.combinedBars = false; }));
    add ("Combined", view.combinedBars, change ([] (View& v) { v.combinedBars = true; }));

    menu.addSectionHeader ("Peak hold");
    add ("2 seconds", ! view.peakHoldForever, change ([] (View& v) { v.peakHoldForever = false; }));
    add ("Hold (until reset)", view.peakHoldForever, change ([] (View& v) { v.peakHoldForever = true; }));

    menu.addSectionHeader ("VU calibration (0 VU =)");
    const auto calibration = vuCalibration();

    // The tick allows 0.1 dB of difference; a calibration such as -16 that is not in the list
    // leaves all of these entries unticked.
    for (const auto c : vuCalibrations)
        add (formatMeterValue (c, 0, false) + " dBFS", std::abs (calibration - c) < 0.1f,
             change ([c] (View& v) { v.vuCalibrationDb = c; }));

    menu.addSeparator();
    add ("VU long-term needle", view.vuLongTerm, change ([] (View& v) { v.vuLongTerm = ! v.vuLongTerm; }));
    add ("Reset integrated loudness", false, [this] { feed.resetMeters(); });
    return menu;
}

void MetersView::showScaleMenu()
{
    // The call returns at once and the item's action runs later, so nothing after it may count on
    // a choice having been made.
    scaleMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&scaleButton).withMinimumWidth (menuMinimumWidth));
}

void MetersView::showOptions()
{
    optionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton).withMinimumWidth (menuMinimumWidth));
}

//==================================================================================================
void MetersView::resized()
{
    // The layout depends on view.stereoCollapsed, so the cached view has to be current before any
    // area is computed.
    syncControls();

    const auto w = std::max (getWidth() - 24, 0);
    auto h = std::max (getHeight() - 20, 0);
    // Hands out at most the height that is left, so in a short view later rows shrink to zero
    // instead of overlapping. The order of the calls is therefore the order of priority.
    const auto take = [&h] (int nominal)
    {
        const auto v = std::min (nominal, h);
        h -= v;
        return v;
    };

    headerArea = { 12, 8, w, take (21) };
    auto top = 10 + headerArea.getHeight();

    showReferenceToggle.setBounds (12 + w - 132, 6, 132, 19);
    regionTag.setBounds (showReferenceToggle.getX() - 62, headerArea.getY() - 1, 52, 16);

    const auto fromTop = [&] (int nominal)
    {
        const auto v = take (nominal);
        const juce::Rectangle<int> r (12, top, w, v);
        top += v;
        return r;
    };

    fromTop (7);
    tilesArea = fromTop (78);
    fromTop (7);
    loudnessRow = fromTop (15);
    fromTop (7);
    controlRow = fromTop (26);
    fromTop (7);

    // The lower rows are stacked upwards from the bottom margin, using the same remaining height
    // as the upper ones.
    auto bottom = getHeight() - 10;
    const auto fromBottom = [&] (int nominal)
    {
        const auto v = take (nominal);
        bottom -= v;
        return juce::Rectangle<int> (12, bottom, w, v);
    };

    readoutRow = fromBottom (34);
    fromBottom (5);

    if (! view.stereoCollapsed)
    {
        scopeArea = fromBottom (96);
        fromBottom (5);
    }
    else
    {
        // An empty scope area also stops the fading in tick.
        scopeArea = {};
    }

    stereoHeading = fromBottom (22);
    dividerY = fromBottom (8).getY();
    fromBottom (7);

    // The meters get what remains: the expanded rows use 345 px, so a view 600 px high leaves 580
    // - 345 = 235, and collapsing the stereo section adds 101.
    meterArea = { 12, top, w, h };

    // The control row.
    const auto width1 = std::min (w, viewSelector.getIdealWidth());
    // Each width is limited by what the controls before it left over, so a narrow view gives zero
    // widths and never negative ones.
    const auto gap = std::min (6, w - width1);
    const auto width2 = std::min (w - width1 - gap, vuModeSelector.getIdealWidth());
    const auto rowY = controlRow.getY(), rowH = controlRow.getHeight();
    viewSelector.setBounds (12, rowY, width1, rowH);
    vuModeSelector.setBounds (12 + width1 + gap, rowY, width2, rowH);
    scaleButton.setBounds (12 + width1 + gap, rowY, 136, rowH);
    const auto optionsWidth = std::min (26, w - width1 - gap - width2);
    optionsButton.setBounds (12 + w - optionsWidth, rowY, optionsWidth, rowH);

    collapseButton.setBounds (12, stereoHeading.getY() + (stereoHeading.getHeight() - 18) / 2, 18, 18);
    const auto m = MonoButton::preferredWidth();
    monoButton.setBounds (stereoHeading.getRight() - m, stereoHeading.getY() + (stereoHeading.getHeight() - 22) / 2, m, 22);

    updateRegionTagVisibility();
}

void MetersView::mouseUp (const juce::MouseEvent& e)
{
    // The position of the release counts, not where the press began.
    if (resetArea.contains (e.getPosition()))
        feed.resetMeters();
}

//==================================================================================================
bool MetersView::isShowingCheaply()
{
    // isShowing(), except that whether the window is minimised (on X11 a round trip to the server
    // that allocates) is asked at most every 0.25 s; the visibility flags are read every time.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    // A component that is not on a window has no peer and cannot be showing.
    const auto* peer = getPeer();

    if (peer == nullptr)
        return false;

    // The cached answer is dropped when the window changes, when it is 0.25 s old, or when the
    // clock has gone backwards, which would otherwise keep it for too long.
    if (const auto now = clock(); peer != minimisedPeer || now < minimisedCheckedAt || now - minimisedCheckedAt >= idleAfterSeconds)
    {
        minimised = peer->isMinimised();
        minimisedPeer = peer;
        minimisedCheckedAt = now;
    }

    return ! minimised;
}

void MetersView::onFrame (double t)
{
    if (! isShowingCheaply())
    {
        // Marks the next visible frame as a first one, so the hidden time does not count as needle
        // movement. The wall clock stamp is left alone, which lets pollIfIdle take over.
        lastFrameTime = -1.0;
        return;
    }

    const auto interval = view.vuView ? vuFrameInterval : barFrameInterval;

    // A time earlier than the last accepted one is let through, so a clock that jumps back cannot
    // block frames.
    if (lastAcceptedFrame >= 0.0 && t >= lastAcceptedFrame && t - lastAcceptedFrame < interval)
        return;

    lastAcceptedFrame = t;
    // Frame times come from the caller, while pollIfIdle compares against clock(), so both are
    // recorded.
    lastFrameWallClock = clock();

    // The first frame gets a step of 0, and a stall counts as 0.1 s at most.
    const auto dt = lastFrameTime < 0.0 ? 0.0 : juce::jlimit (0.0, longestFrameInterval, t - lastFrameTime);
    lastFrameTime = t;

    MeterReadings r;

    if (feed.readMeters (r))
        applyReadings (r);

    // Runs after the readings are applied so that the needles head for the newest level.
    if (view.vuView)
        updateNeedles (dt);
}

void MetersView::pollIfIdle()
{
    // Does nothing while frames arrive; otherwise it keeps the readings current without them.
    if (clock() - lastFrameWallClock < idleAfterSeconds)
        return;

    MeterReadings r;

    if (feed.readMeters (r))
        applyReadings (r);

    // NaN makes updateNeedles place the needles directly on target at the next frame instead of
    // sweeping up from an outdated position.
    needle.fill (std::numeric_limits<float>::quiet_NaN());
}

void MetersView::applyReadings (const MeterReadings& r)
{
    // Must be evaluated before readings is overwritten in the next step.
    const auto changed = ! sameMeasurement (r, readings);
    readings = r;

    // Peaks rise here at once; only tick lowers them.
    peakLevel[0] = std::max (peakLevel[0], r.left.peak);
    peakLevel[1] = std::max (peakLevel[1], r.right.peak);

    // loudnessReadings holds the values last released for the tiles, so this stays true while an
    // update is still being held back.
    const auto loudnessChanged = ! sameMeasurement (r, loudnessReadings);

    if (! changed && ! loudnessChanged)
        return;

    if (loudnessChanged)
    {
        const auto now = clock();

        // Loudness is released at most about ten times a second, with two exceptions. If the
        // measurement has stopped changing, the held-back final value is shown at once, and a
        // reset shows without delay.
        if (! changed || now - lastLoudnessRepaint >= loudnessRepaintSeconds || r.resetCount != loudnessReadings.resetCount)
        {
            lastLoudnessRepaint = now;
            loudnessReadings = r;
            repaintArea (tilesArea.getUnion (loudnessRow));
        }
    }

    if (changed)
    {
        repaintArea (meterArea);
        repaintArea (readoutRow.getUnion (view.stereoCollapsed ? stereoHeading : scopeArea));
    }
}

float MetersView::needleTarget (int channel) const
{
    const auto& c = channel == 0 ? readings.left : readings.right;
    // The RMS offset applies to the VU level only. With no offset, a level of -17 and a
    // calibration of -18 give +1 VU.
    const auto level = (view.vuPeakMode ? c.ppm : c.vu + rmsOffset()) - vuCalibration();
    // Silence can arrive as -infinity, so non-finite levels send the needle to rest.
    return std::isfinite (level) ? juce::jlimit (needleRestVu, needleTopVu, level) : needleRestVu;
}

void MetersView::updateNeedles (double seconds)
{
    // The share of the remaining distance covered in this step, independent of frame rate: 15 ms
    // covers 63 %, a 16.7 ms frame about 67 %, and 0 s leaves the needle where it is.
    const auto k = (float) (1.0 - std::exp (-seconds / needleTimeConstant));
    auto moved = false;

    for (int i = 0; i < 2; ++i)
    {
        const auto target = needleTarget (i);
        const auto old = needle[(size_t) i];
        auto next = target;

        // The needle glides only from a known position within the same mode. Close to the target
        // it snaps, since an exponential approach would keep causing tiny moves and repaints.
        if (std::isfinite (old) && needleModePeak == view.vuPeakMode && std::abs (target - old) > needleSnapVu)
            next = old + (target - old) * k;

        // Written as a negated equality so that an old value of NaN counts as moved.
        if (! (next == old))
        {
            needle[(size_t) i] = next;
            moved = true;
        }
    }

    // Updated after the loop so that both channels still see a mode switch and jump.
    needleModePeak = view.vuPeakMode;

    if (moved)
        repaintArea (meterArea);
}

void MetersView::tick (double seconds)
{
    // At 20 dB per second, a tick of 0.05 s lowers the peak by 1 dB.
    const auto fall = peakFallDbPerSecond * (float) seconds;
    const float peaks[] = { readings.left.peak, readings.right.peak };

    for (size_t i = 0; i < 2; ++i)
    {
        // Subtracting from NaN would keep the level at NaN for good, so non-finite levels restart
        // from -infinity and take the live peak.
        const auto p = std::isfinite (peakLevel[i]) ? peakLevel[i] : -std::numeric_limits<float>::infinity();
        const auto next = std::max (p - fall, peaks[i]);

        // Levels below the bars' floor all draw as an empty bar: a fall down there shows nothing.
        const auto shown = [] (float db) { return std::isnan (db) ? MeterDrawing::barBottomDb : std::max (db, MeterDrawing::barBottomDb); };

        // VU view skips only the repaint; the level goes on falling, so the bars are right when
        // the view switches back.
        if (! (shown (next) == shown (peakLevel[i])) && ! view.vuView)
            repaintArea (meterArea);

        peakLevel[i] = next;
    }

    if (const auto mono = monitor.isMono(); monoButton.getToggleState() != mono)
        monoButton.setToggleState (mono, juce::dontSendNotification);

    // Picks up changes made to the store from outside this view; resized reloads the cached view
    // through syncControls.
    if (const auto v = viewStore.getView(); v.showReference != view.showReference || v.stereoCollapsed != view.stereoCollapsed)
        resized();

    // Reads and clears the flag on each tick, even when no fade follows, so it only tells about
    // pushes since the previous tick.
    const auto pushedSilent = std::exchange (scopePushedSilent, false);

    if (scopeFade > 0 && ! scopeArea.isEmpty() && ! scopeSettled)
    {
        --scopeFade;
        {
            // The inner block ends the Graphics object before the pixels are read below, so that
            // its drawing has reached the image.
            juce::Graphics g (scopeImage);
            // Each tick blends the image half way to the background, so a trace keeps about 1/16
            // of its strength after four ticks.
            g.setColour (Palette::popup.withAlpha (0.5f));
            g.fillAll();
        }

        // Silence draws the same centre dot each time, and with the fading this ends in an image
        // that repeats exactly. Once two silent ticks match, fading and repainting can stop. The
        // return also skips anything added after this block.
        if (pushedSilent && scopeLastSilentTick.isValid() && sameScopePixels (scopeImage, scopeLastSilentTick))
        {
            scopeSettled = true;
            return;
        }

        if (pushedSilent)
            keepScopePixels (scopeImage, scopeLastSilentTick);
        else
            scopeLastSilentTick = {};

        repaintArea ({ scopeArea.getX(), scopeArea.getY(), 100, scopeArea.getHeight() });
    }
}

void MetersView::pushScope (const ScopeSnapshot& s)
{
    // The limit keeps the loops below inside the snapshot's arrays whatever count it carries.
    const auto count = juce::jlimit (0, ScopeSnapshot::maxPoints, (int) s.count);

    if (count == 0)
        return;

    const auto silent = std::all_of (s.mid.begin(), s.mid.begin() + count, [] (float v) { return v == 0.0f; })
                        && std::all_of (s.side.begin(), s.side.begin() + count, [] (float v) { return v == 0.0f; });

    // The settled picture already shows silence, so drawing and repainting would change nothing.
    if (silent && scopeSettled)
        return;

    scopeSettled = false;
    scopePushedSilent = silent;

    if (! silent)
        scopeLastSilentTick = {};

    // Restarts the fade countdown: without further pushes the trace fades for 40 ticks and then
    // stays as it is.
    scopeFade = MeterDrawing::scopeFadeTicks;

    double sum = 0.0;

    for (int j = 0; j < count; ++j)
        sum += (double) s.mid[(size_t) j] * s.mid[(size_t) j] + (double) s.side[(size_t) j] * s.side[(size_t) j];

    // Near silence leaves the gain alone, so a pause does not drive it up to 60. Otherwise it
    // moves a tenth of the way per push: from 4 towards 60, the next value is 9.6.
    if (const auto rms = std::sqrt (sum / count); rms > 0.00001)
        scopeGain += (MeterDrawing::scopeTargetGain (rms) - scopeGain) * 0.1f;

    juce::Graphics g (scopeImage);
    g.setColour (Palette::amber.withAlpha (0.75f));
    const auto half = (float) scopeImage.getWidth() / 2.0f;
    // With the 192 px image, half is 96 and scale 80, so the limit of 1.2 below puts outliers 96
    // px from the centre, right on the image edge.
    const auto scale = half - 16.0f;
    const auto step = MeterDrawing::scopeStep (count);

    for (int j = 0; j < count; j += step)
    {
        // Side goes to the right and mid upwards, so a mono signal draws a vertical line.
        const auto px = half + juce::jlimit (-1.2f, 1.2f, s.side[(size_t) j] * scopeGain) * scale;
        const auto py = half - juce::jlimit (-1.2f, 1.2f, s.mid[(size_t) j] * scopeGain) * scale;
        g.fillRect (px - 1.3f, py - 1.3f, 2.6f, 2.6f);
    }

    repaintArea ({ scopeArea.getX(), scopeArea.getY(), 100, scopeArea.getHeight() });
}

} // namespace zizivedi
