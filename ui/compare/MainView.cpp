/*
 * Wires the window's children together, places them from the model's view record and drives them
 * from one timer. A chosen reference travels from the references panel through referenceChosen
 * into currentReference; refreshReference turns it into compareReference, whole or cut to one
 * region, and hands that to the tonal view and the meters. The listen bar's changes and each tick
 * lead to the same refreshReference, which derives the curve again only when its key differs or
 * compareDirty is set. While the tour model is active that path stands still. timerCallback also
 * stores the protection status that paintOverChildren later reads to draw the banner.
 */
#include "ui/compare/MainView.h"

#include "library/LibraryService.h"
#include "library/Regions.h"
#include "library/TextMarks.h"
#include "ui/common/CachedPanelImage.h"
#include "ui/common/Fonts.h"
#include "ui/common/GradientRows.h"
#include "ui/common/Palette.h"
#include "ui/common/UpdateCheck.h"

#include <cmath>

namespace zizivedi
{
namespace
{

constexpr float bannerFontHeight = 11.5f, bannerTracking = 0.02f;
constexpr int bannerFontWeight = 600;
constexpr int bannerPadding = 32;    // the text's width plus this is the banner's
constexpr int bannerMargin = 24;     // at least this much narrower than the view
constexpr int bannerFromBottom = 42; // its top, measured up from the view's bottom edge
constexpr int bannerHeight = 30;

const juce::String regionTagCaption ("Region");
using marks::separator;

juce::Font bannerFont()
{
    return Fonts::get (bannerFontHeight, bannerFontWeight, bannerTracking);
}

} // namespace

bool MainView::CompareKey::differsFrom (const CompareKey& other) const noexcept
{
    // Only this key's times are tested, so a region with an infinite or NaN time is derived again
    // at each call. The plain comparison below would already catch NaN, but not two equal
    // infinities.
    if (! std::isfinite (start) || ! std::isfinite (end))
        return true;

    // Curves are compared by address, not by content.
    return curve != other.curve || regionId != other.regionId || start != other.start || end != other.end;
}

// Members are built in the order the header declares them, so tourModel and model must stay ahead
// of the children that take references to them.
MainView::MainView (EditorModel& modelToUse)
    : tourModel (modelToUse, modelToUse)
    , model (modelToUse)
    , toolbar (tourModel, model, model, model)
    , referencesPanel (model, model, model.getLibraryService())
    , tonalView (model, model, model)
    , metersView (tourModel, model, model, model)
    , listenBar (tourModel, model)
    , settingsSheet (model)
    , newReferenceSheet (model.getLibraryService(), "Make it the active reference when ready")
{
    lastProtectionStatus.lookaheadOn = 1;

    addAndMakeVisible (toolbar);
    addAndMakeVisible (referencesPanel);
    CachedPanelImage::attach (toolbar);
    CachedPanelImage::attach (referencesPanel);

    // Added hidden; resized() shows those the view record asks for.
    addChildComponent (tonalView);
    addChildComponent (metersView);
    addChildComponent (listenBar);

    listenBar.onChange = [this] { refreshReference(); };

    // Added after the panels so that they lie above them, with the tour overlay on top of the
    // sheets.
    addChildComponent (settingsSheet);
    addChildComponent (aboutSheet);
    addChildComponent (newReferenceSheet);
    addChildComponent (tourOverlay);

    tourOverlay.onFinished = [this] { tourFinished(); };
    toolbar.onLayoutChanged = [this] { updateWindowSize(); };
    toolbar.onSettings = [this]
    {
        settingsSheet.setBounds (getLocalBounds());
        settingsSheet.show();
    };
    toolbar.onAbout = [this] { aboutSheet.show ({ version }); };
    aboutSheet.onCheckForUpdates = [this] { checkForUpdatesNow (this, version); };
    referencesPanel.onCollapsedChanged = [this] { updateWindowSize(); };
    referencesPanel.onReferenceChosen = [this] (std::shared_ptr<const ReferenceCurve> curve) { referenceChosen (std::move (curve)); };
    referencesPanel.onAnalyseFile = [this] (const juce::File& file)
    {
        newReferenceSheet.setBounds (getLocalBounds());
        newReferenceSheet.openForFile (file);
    };
    referencesPanel.onChooseFile = [this]
    {
        newReferenceSheet.setBounds (getLocalBounds());
        newReferenceSheet.chooseFile();
    };
    newReferenceSheet.onCommitted = [this] (int jobId) { referencesPanel.addPendingJob (jobId); };
    settingsSheet.onClose = [this] { settingsSheet.setVisible (false); };
    settingsSheet.onScaleChanged = [this]
    {
        if (onScaleChanged)
            onScaleChanged();
    };

    // Must follow the wiring above: a reference reported through onReferenceChosen before that
    // callback is set would be lost.
    referencesPanel.notifyActiveReference();
    // Going from an empty size to the preferred one makes setSize call resized(), which gives the
    // children their first layout.
    setSize (preferredWidth(), preferredHeight());
    startTimerHz (timerHz);

    tourPending = ! model.getLibraryService().getTourMarks().hasSeen (tourName);

    if (! tourPending)
    {
        // The view has no parent yet, so isShowing() would be false here; posting the check lets
        // it run after construction. The weak reference covers a view deleted before the message
        // arrives.
        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<MainView> (this)]
            {
                if (auto* view = weak.get())
                    view->runDailyUpdateCheck();
            });
    }
}

MainView::~MainView()
{
    // No tick may run once the members start to go; the Timer base would stop itself only after
    // they are destroyed.
    stopTimer();
}

//==================================================================================================
int MainView::preferredWidth() const
{
    const auto v = model.getView();
    return (v.referencesCollapsed ? collapsedReferencesWidth : referencesWidth) + (v.showTonal ? tonalWidth : 0)
           + (v.showMeters ? metersWidth : 0);
}

int MainView::preferredHeight() const
{
    return model.getView().listenBar ? heightWithListenBar : heightWithoutListenBar;
}

void MainView::updateWindowSize()
{
    setSize (preferredWidth(), preferredHeight());
    resized();
    repaint();

    // Fired last, so the listener finds the children already laid out at the new size.
    if (onSizeChanged)
        onSizeChanged();
}

// Cuts strips off one rectangle, so the order decides the shape: toolbar and listen bar go first
// and span the full width, the columns share what is left. With everything shown at 1220 x 822 the
// columns run from y 44 to 680, with references at x 0 to 248, tonal view to 900 and meters to
// 1220.
void MainView::resized()
{
    const auto v = model.getView();
    auto area = getLocalBounds();

    toolbar.refresh();
    toolbar.setBounds (area.removeFromTop (toolbarHeight));

    listenBar.setVisible (v.listenBar);

    if (v.listenBar)
        listenBar.setBounds (area.removeFromBottom (listenBarHeight));

    referencesPanel.setBounds (area.removeFromLeft (v.referencesCollapsed ? collapsedReferencesWidth : referencesWidth));

    tonalView.setVisible (v.showTonal);
    metersView.setVisible (v.showMeters);

    if (v.showTonal)
        tonalView.setBounds (area.removeFromLeft (tonalWidth));

    if (v.showMeters)
        metersView.setBounds (area.removeFromLeft (metersWidth));

    aboutSheet.setBounds (getLocalBounds());
    settingsSheet.setBounds (getLocalBounds());
    newReferenceSheet.setBounds (getLocalBounds());

    // Comes after the panels have their new bounds, so the current step is shown again against the
    // new layout.
    if (tourOverlay.stepCount() > 0)
    {
        tourOverlay.setBounds (getLocalBounds());
        tourOverlay.showStep (tourOverlay.currentStep());
    }
}

//==================================================================================================
void MainView::paint (juce::Graphics& g)
{
    // The vertical gradient from the panel colour at the top to the background at the bottom.
    fillGradientRows (g, getLocalBounds(), Palette::panel, Palette::background, (float) std::max (getHeight() - 1, 1));
}

juce::String MainView::bannerText (const ProtectionStatus& status)
{
    const auto level = status.tripPeak;
    juce::String levelText ("NaN/Inf");

    // A NaN or infinite peak keeps the "NaN/Inf" text, and zero never reaches log10. A peak of 2.0
    // gives 6.02, written "6.0 dBFS".
    if (std::isfinite (level))
    {
        const auto db = level > 0.0f ? 20.0 * std::log10 ((double) level) : -std::numeric_limits<double>::infinity();
        levelText = juce::String (db, 1) + " dBFS";
    }

    // The number's text carries no plus of its own, so one is added from full scale up: 2.0 reads
    // "+6.0 dBFS", 1.0 reads "+0.0 dBFS".
    const juce::String sign (std::isfinite (level) && level >= 1.0f ? "+" : "");
    const auto timeText = juce::Time (status.tripTime).formatted ("%H:%M:%S");
    const auto limitText = juce::String (status.limitDb, 1);

    const auto message = "Output muted: level hit " + sign + levelText + " (limit " + limitText + " dBFS) at " + timeText
                         + ". Analysis is still running. Press Reset to unmute.";
    // Replaces each hyphen in the whole message, so the fixed wording must not contain one that
    // should stay a hyphen.
    return message.replace ("-", juce::String::charToString ((juce::juce_wchar) 0x2212));
}

juce::Rectangle<int> MainView::bannerBounds (const juce::String& text, int viewWidth, int viewHeight)
{
    // A text 500 wide in a 1220 x 822 view gives a banner 532 wide at x 344, y 780. A longer text
    // is capped so that 12 pixels stay free on either side.
    const auto width = std::min ((int) textWidth (bannerFont(), text) + bannerPadding, viewWidth - bannerMargin);
    return { (viewWidth - width) / 2, viewHeight - bannerFromBottom, width, bannerHeight };
}

void MainView::paintOverChildren (juce::Graphics& g)
{
    if (lastProtectionStatus.state != ProtectionState::tripped)
        return;

    const auto text = bannerText (lastProtectionStatus);
    const auto banner = bannerBounds (text, getWidth(), getHeight());
    const auto x0 = (float) banner.getX(), y0 = (float) banner.getY(), w = (float) banner.getWidth();

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // The shadow reaches 4 pixels past each side and 10 below the banner; both radii are half the
    // height, which makes round ends.
    g.fillRoundedRectangle (x0 - 4.0f, y0 + 2.0f, std::max (w + 8.0f, 0.0f), 38.0f, 19.0f);

    g.setColour (Palette::red.withAlpha (0.95f));
    g.fillRoundedRectangle (x0, y0, w, (float) bannerHeight, 15.0f);

    g.setColour (juce::Colours::white);
    g.setFont (bannerFont());
    // The insets take 28 of the 32 pixels of padding, so an uncapped text fits with a little to
    // spare.
    g.drawFittedText (text, juce::Rectangle<float> (x0 + 14.0f, y0, std::max (w - 28.0f, 0.0f), (float) bannerHeight).toNearestInt(),
                      juce::Justification::centred, 1);
}

//==================================================================================================
void MainView::timerCallback()
{
    maybeStartTour();
    metersView.pollIfIdle();

    if (const auto* frame = tourModel.takeSpectrumSnapshot())
        tonalView.setSpectrum (*frame);

    const auto status = model.getProtectionStatus();
    const auto wasTripped = lastProtectionStatus.state == ProtectionState::tripped;
    const auto isTripped = status.state == ProtectionState::tripped;
    // A new trip while already muted changes the time in the banner, so it needs a repaint too.
    const auto tripTimeChanged = status.tripTime != lastProtectionStatus.tripTime;
    lastProtectionStatus = status;

    if (wasTripped != isTripped || tripTimeChanged)
        repaint();

    toolbar.tick();
    referencesPanel.tick();

    if (tonalView.isVisible())
        tonalView.updateRange();

    if (listenBar.isVisible())
        listenBar.updateStatus();

    // Picks up view record changes that came without a callback.
    refreshReference();

    if (metersView.isVisible())
    {
        if (const auto* scope = tourModel.takeScopeSnapshot())
            metersView.pushScope (*scope);

        // Advances by the nominal tick length, not by measured time.
        metersView.tick (1.0 / timerHz);
    }
}

//==================================================================================================
void MainView::referenceChosen (std::shared_ptr<const ReferenceCurve> curve)
{
    currentReference = std::move (curve);

    // During the tour the choice is only stored: the listen bar is left alone and refreshReference
    // returns at once.
    if (! tourModel.active)
        listenBar.setReference (currentReference);

    refreshReference();
}

void MainView::refreshReference()
{
    if (tourModel.active)
        return;

    const auto v = model.getView();
    CompareKey key;
    key.curve = currentReference.get();
    const ReferenceCurve::Region* region = nullptr;

    if (currentReference != nullptr && v.compareRegion)
    {
        const auto index = findRegion (currentReference->regions, v.listenRegion);

        // A region id not found in this curve leaves region null, and the comparison falls back to
        // the whole reference.
        if (index >= 0)
        {
            region = &currentReference->regions[(size_t) index];
            key.regionId = region->id;
            key.start = region->start;
            // A start point runs to the end of the file: one at 60 s in a 200 s reference covers
            // 60 to 200.
            key.end = region->isStartPoint() ? currentReference->durationSeconds : region->end;
        }
    }

    // The texts depend only on the region of the curve the key names, so they are made with the
    // derived curve and the ticks in between allocate nothing for them.
    if (key.differsFrom (compareKey) || compareDirty)
    {
        // Cleared here, so one request gives one rebuild even if the key is unchanged.
        compareDirty = false;
        compareKey = key;
        compareLabel = {};
        compareCaption = {};

        if (region != nullptr)
        {
            const auto times = regionTimeLabel (*region);
            compareLabel = "Reference: " + region->name + separator + times;
            compareCaption = "Reference values come from " + region->name + " only (" + times + ")";
        }

        // The whole reference is shared, not copied; only a region makes a new curve.
        compareReference = region != nullptr ? std::make_shared<const ReferenceCurve> (currentReference->forTimeRange (key.start, key.end))
                                             : currentReference;
        tonalView.setReference (compareReference);
        metersView.reference = compareReference;
        metersView.repaint();
    }

    // Tested at every call, outside the block above, so a label changed on the view from elsewhere
    // is put back.
    if (compareLabel != tonalView.regionLabel)
    {
        tonalView.regionLabel = compareLabel;
        tonalView.repaint();
    }

    metersView.setRegionTag (compareCaption, regionTagCaption);
}

//==================================================================================================
void MainView::runDailyUpdateCheck()
{
    // A view not on screen when the posted call arrives skips the check.
    if (isShowing())
        checkForUpdatesDaily (this, version);
}

bool MainView::anySheetVisible() const
{
    return settingsSheet.isVisible() || aboutSheet.isVisible() || newReferenceSheet.isVisible();
}

bool MainView::libraryIsEmpty()
{
    return model.getLibraryService().getLibrary().entries.empty();
}

} // namespace zizivedi
