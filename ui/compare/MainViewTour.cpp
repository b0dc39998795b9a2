// MainView's first-run tour: when it starts, its steps, the example it shows and its end.

#include "library/LibraryService.h"
#include "ui/common/UpdateCheck.h"
#include "ui/compare/MainView.h"
#include "ui/compare/TourExample.h"

namespace zizivedi
{
namespace
{

// setTourExample compares the tonal view's label with this same text, so switching the example on
// twice does not repaint the label again.
const juce::String exampleCaption ("Example: add a reference to compare your own mix");
const juce::String exampleTag ("An example reference and mix, shown during the tour");

/** The bounds of a child of the view, taken when the bubble is placed. */
std::function<juce::Rectangle<int>()> boundsOf (juce::Component& child)
{
    // The lambda keeps a reference to the child, so the child must outlive the tour's steps.
    return [&child] { return child.getBounds(); };
}

} // namespace

// Safe to call repeatedly: while the view is hidden or something covers it, tourPending stays set
// and a later call tries again.
void MainView::maybeStartTour()
{
    if (! tourPending || ! isShowing())
        return;

    if (anySheetVisible() || juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;

    // Cleared before the seen check, so a tour that was seen earlier also ends the waiting and
    // later calls return at once.
    tourPending = false;
    const auto& marks = model.getLibraryService().getTourMarks();

    if (marks.hasSeen (tourName))
        return;

    // The mark is written through this callback and not by startTour, which shows the steps
    // without recording anything itself.
    tourOverlay.onSeen = [this] { model.getLibraryService().getTourMarks().markSeen (tourName); };
    startTour (libraryIsEmpty());
}

void MainView::startTour (bool withExample)
{
    // The example goes in before the overlay starts, so the first bubble already appears over
    // filled views. tourFinished takes it out again.
    if (withExample)
        setTourExample (true);

    tourOverlay.start (tourSteps());
}

void MainView::setTourExample (bool on)
{
    if (on)
    {
        // tourFinished reads this flag to learn whether there is an example to undo.
        tourModel.active = true;
        tourModel.spectrumPending = true;
        const auto curve = tourExampleCurve();
        tonalView.setReference (curve);
        metersView.reference = curve;
        metersView.repaint();
        listenBar.setReference (curve);
        tonalView.setSpectrum (tourExampleSpectrum());

        if (tonalView.regionLabel != exampleCaption)
        {
            tonalView.regionLabel = exampleCaption;
            tonalView.repaint();
        }

        metersView.setRegionTag (exampleTag, "Example");
    }
    else
    {
        // The flags drop first, then the last spectrum kept in tourModel and the current reference
        // replace the example's. compareDirty is set before refreshReference runs.
        tourModel.active = false;
        tourModel.spectrumPending = false;
        tonalView.setSpectrum (tourModel.getLastSpectrum());
        listenBar.setReference (currentReference);
        compareDirty = true;
        refreshReference();
    }

    repaint();
}

// Builds the steps from the view and library as they are at this moment. Three steps are fixed and
// four depend on a visible part, so a tour has three to seven: with the references collapsed and
// the rest shown it has six.
std::vector<TourOverlay::Step> MainView::tourSteps()
{
    const auto v = model.getView();
    const auto empty = libraryIsEmpty();
    std::vector<TourOverlay::Step> steps;

    steps.push_back ({ "Welcome to Zizivedi",
                       "Zizivedi compares your mix with tracks you trust. Focus in on tonal balance, loudness, and stereo image. "
                       "For accurate readings, put it last on your main output, after any limiter. This short tour shows you around.",
                       {} });

    if (! v.referencesCollapsed)
        steps.push_back ({ "Your References",
                           "Your reference tracks live here. Each one is analyzed once and saved to your library. Click one to compare "
                           "your mix against it and use folders to keep them organized.",
                           boundsOf (referencesPanel) });

    if (v.showTonal)
        steps.push_back ({ "Tonal Balance",
                           "The blue band is where the reference's frequency balance usually sits, and the orange line is your mix. "
                           "Red shows where your mix is above the reference, amber where it's below. Both are matched for loudness, "
                           "so only the shape is compared. Bands view gives you one number per band.",
                           boundsOf (tonalView) });

    if (v.showMeters)
        steps.push_back ({ "Meters",
                           "View loudness, true peak, levels, and stereo image, with the reference as a benchmark. Hide the reference "
                           "values to use them as plain meters.",
                           boundsOf (metersView) });

    if (v.listenBar)
        steps.push_back ({ "Listen A/B",
                           "Switch between your mix (A) and the reference (B) without leaving your session. Drag on the waveform to "
                           "mark a section, such as a chorus, and compare against just that part.",
                           boundsOf (listenBar) });

    // The pill's bounds are relative to the toolbar, so the toolbar's position is added: a pill at
    // x 300 in a toolbar at x 10 is pointed at from x 310.
    steps.push_back ({ "Overload Protection",
                       "Use overload protection to catch any audio spikes that go above a threshold, which you can change in settings.",
                       [this] { return toolbar.getPill().getBounds() + toolbar.getPosition(); } });

    // Looks up the visible button when the bubble is placed, because the panel swaps the wide
    // button for the plus button when it collapses.
    auto addTarget = [this]
    {
        auto& button = referencesPanel.getAddButton().isVisible() ? referencesPanel.getAddButton() : referencesPanel.getPlusButton();
        return button.getBounds() + referencesPanel.getPosition();
    };

    if (empty)
        steps.push_back ({ "Add Your First Reference",
                           "Drop an audio file on the References panel or add one here. It's analyzed in a few seconds and saved to "
                           "your library.",
                           addTarget });
    else
        steps.push_back ({ "Choose A Reference", "Click a reference to get started or add a new one here.", addTarget });

    return steps;
}

// Restores the real data only if the example was on. The update check follows in both cases, after
// the tour has left the screen.
void MainView::tourFinished()
{
    if (tourModel.active)
    {
        setTourExample (false);

        // Asked again here because a reference may have been added while the tour was open, and
        // then the button needs no pulse.
        if (libraryIsEmpty())
            referencesPanel.startAddPulse();
    }

    runDailyUpdateCheck();
}

} // namespace zizivedi
