// The tonal view's scenes: its two faces over example data from the real engine.

#include "shots/Scenes.h"
#include "support/FakeEditorModel.h"
#include "support/TonalViewTestAccess.h"
#include "ui/common/Palette.h"
#include "ui/views/TonalView.h"

#include <functional>

namespace zizivedi::shots
{
namespace
{

using test::FakeEditorModel;

/** The tonal view on a fake model, over the compare window's panel background. */
class TonalScene : public juce::Component
{
public:
    // The steps depend on each other. The model is filled before the view is built on it, the view
    // must exist before setSize because resized() uses it, and setUpView comes last because hover
    // and drag positions need a view that has its bounds.
    TonalScene (const std::function<void (FakeEditorModel&)>& setUpModel,
                const std::function<void (TonalView&, FakeEditorModel&)>& setUpView, int width = 652, int height = 400)
    {
        setUpModel (model);
        view = std::make_unique<TonalView> (model, model, model);
        addAndMakeVisible (*view);
        setSize (width, height);
        setUpView (*view, model);
    }

    void resized() override { view->setBounds (getLocalBounds()); }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient::vertical (Palette::panel, 0.0f, Palette::background, (float) getHeight()));
        g.fillAll();
    }

    // Declared before the view, so it is destroyed after it; the view is given this one model for
    // three of its parameters.
    FakeEditorModel model;
    std::unique_ptr<TonalView> view;
};

//==================================================================================================
// Example data, analysed once.

/** A trusted master: pink noise a little bright, its top end moving over time. */
const std::shared_ptr<const ReferenceCurve>& exampleReference()
{
    // Built on first use and then shared by the scenes. The curve is const, so a scene that needs
    // a variant has to change a copy.
    static const auto curve = test::analyseReference (test::pinkNoise (21, 24.0, 48000.0, 1.0f, 2.5f, -16.0f), 48000.0, "example",
                                                      "Trusted master");
    return curve;
}

/** The same with its window spectra dropped, as a curve imported without them. */
const std::shared_ptr<const ReferenceCurve>& summaryOnlyReference()
{
    static const auto curve = []
    {
        // Clearing the windows on a copy leaves the shared example whole for the scenes that need
        // them.
        auto copy = *exampleReference();
        copy.windowBins.clear();
        return std::make_shared<const ReferenceCurve> (std::move (copy));
    }();
    return curve;
}

/** The mix: brighter than the reference. */
const SpectrumSnapshot& exampleMix()
{
    // Its seed differs from those of the reference and the earlier mix, so the three curves come
    // from different noise.
    static const auto frame = test::analyseMix (test::pinkNoise (5, 8.0, 48000.0, 5.0f, 1.0f, -14.0f), 48000.0);
    return frame;
}

/** An earlier take, darker: the frozen curve. */
const SpectrumSnapshot& earlierMix()
{
    static const auto frame = test::analyseMix (test::pinkNoise (8, 6.0, 48000.0, -2.0f, 0.0f, -14.0f), 48000.0);
    return frame;
}

/** A mix whose crossover bands sit at chosen places of the reference's range: in it, just above
    it, well below it and 15 dB above the median. */
SpectrumSnapshot bandsMix (const std::vector<double>& crossovers)
{
    // Starts from the reference's median curve and shifts each crossover band by one offset, so
    // that the band's level lands on a chosen value. The reference's own band statistics supply
    // those values, so the picture keeps its meaning if the example data changes.
    const auto& reference = *exampleReference();
    // Gives the crossover band of each of the 240 fine bands. Five crossovers, for example, make n
    // = 6 bands, numbered 0 to 5.
    const auto map = CrossoverBands::bandIndexMap (crossovers);
    const auto n = (int) crossovers.size() + 1;
    const auto stats = CrossoverBands::referenceBandStats (reference, 0, map, n);
    // Statistic 1 of group 0 is the median. The pointer borrows from the shared reference, which
    // outlives this call.
    const auto* median = reference.curves.data() + ReferenceCurve::curveIndex (0, 1, 0);
    const auto levels = CrossoverBands::bandLevels (median, map, n);

    std::vector<float> wanted;
    for (int b = 0; b < n; ++b)
    {
        const auto& s = stats[(size_t) b];
        // Band 0 sits on the median, band 1 lies 1.5 dB above the 90th percentile, band 2 lies 5
        // dB below the 10th, band 3 is the 15 dB outlier, band 4 is almost on the median and band
        // 5 lies 3 dB above the 90th. A seventh band would start again at the first choice.
        const float choices[] = { s.p50, s.p90 + 1.5f, s.p10 - 5.0f, s.p50 + 15.0f, s.p50 - 0.4f, s.p90 + 3.0f };
        wanted.push_back (choices[b % 6]);
    }

    // Fields other than the current levels stay those of the example mix.
    auto frame = exampleMix();

    // All three groups of 240 values receive the same curve, so the result does not depend on
    // which group the view shows.
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < 240; ++i)
        {
            const auto b = (size_t) map[(size_t) i];
            // One offset for the whole band moves its level but keeps its shape. If the median's
            // level in a band is -20 and -5 is wanted, every value in that band rises by 15.
            frame.current[(size_t) (g * 240 + i)] = median[i] + (wanted[b] - levels[b]);
        }

    return frame;
}

// Stands in for the passing of time: a range that moves a little with each update has 200 updates
// to settle before the picture is taken. Call it once the reference and the spectrum are set, as
// they are what the range follows.
void rested (TonalView& view)
{
    for (int i = 0; i < 200; ++i)
        view.updateRange();
}

// Asks the view itself for the x of the frequency, so the pointer stays on it when the width or
// the scale changes. The event goes straight to mouseMove, with no real mouse involved, 60 pixels
// below the top of the curve area.
void hoverAt (TonalView& view, double hz)
{
    const auto area = TonalViewTestAccess::curveArea (view);
    view.mouseMove (test::mouseEventAt (view, { TonalViewTestAccess::xForFrequency (view, hz), area.getY() + 60.0f }));
}

//==================================================================================================
std::unique_ptr<juce::Component> spectrum()
{
    return std::make_unique<TonalScene> (
        [] (FakeEditorModel& m)
        {
            m.referenceId = "example";
            m.view.showMixRange = true;
            m.view.showReferenceMedian = true;
            m.view.frozen = true;
            // The frozen curve lives in the model's view state, so it is filled in before the view
            // is built. The target must have room for all of the mix's current values.
            std::copy (earlierMix().current.begin(), earlierMix().current.end(), m.view.frozenCurve.begin());
        },
        [] (TonalView& v, FakeEditorModel&)
        {
            v.setReference (exampleReference());
            v.setSpectrum (exampleMix());
            v.regionLabel = "Chorus 2";
            rested (v);
            hoverAt (v, 70.0);
        });
}

std::unique_ptr<juce::Component> hoverAtRightEdge()
{
    return std::make_unique<TonalScene> ([] (FakeEditorModel& m) { m.referenceId = "example"; },
                                         [] (TonalView& v, FakeEditorModel&)
                                         {
                                             v.setReference (exampleReference());
                                             v.setSpectrum (exampleMix());
                                             rested (v);
                                             // 17 kHz lies close to the right end, where little
                                             // room is left beside the pointer.
                                             hoverAt (v, 17000.0);
                                         });
}

std::unique_ptr<juce::Component> silentMix()
{
    return std::make_unique<TonalScene> (
        [] (FakeEditorModel& m)
        {
            m.referenceId = "example";
            m.view.showMixRange = true;
        },
        [] (TonalView& v, FakeEditorModel&)
        {
            auto frame = exampleMix();
            // Only the flag changes, and on a copy; the levels stay those of a loud mix. The
            // picture thus shows that the view obeys the flag, not the values.
            frame.silent = 1;
            v.setReference (exampleReference());
            v.setSpectrum (frame);
            rested (v);
        });
}

std::unique_ptr<juce::Component> dragging()
{
    return std::make_unique<TonalScene> ([] (FakeEditorModel& m) { m.referenceId = "example"; },
                                         [] (TonalView& v, FakeEditorModel&)
                                         {
                                             v.setReference (exampleReference());
                                             v.setSpectrum (exampleMix());
                                             rested (v);
                                             const auto area = TonalViewTestAccess::curveArea (v);
                                             const juce::Point<float> start (TonalViewTestAccess::xForFrequency (v, 500.0),
                                                                             area.getCentreY());
                                             // Presses at 500 Hz and moves 40 pixels to the right.
                                             // No mouse-up follows, so the picture catches the
                                             // drag while it is still going on.
                                             v.mouseDown (test::mouseEventAt (v, start));
                                             v.mouseDrag (test::mouseEventAt (v, start + juce::Point<float> (40.0f, 0.0f)));
                                         });
}

std::unique_ptr<juce::Component> bands()
{
    return std::make_unique<TonalScene> (
        [] (FakeEditorModel& m)
        {
            m.referenceId = "example";
            m.view.bandsView = true;
        },
        [] (TonalView& v, FakeEditorModel& m)
        {
            v.setReference (exampleReference());
            // Uses the crossovers the model already has, so the shifted bands line up with those
            // the view draws.
            v.setSpectrum (bandsMix (m.view.crossovers));
            rested (v);
        });
}

std::unique_ptr<juce::Component> narrowCards()
{
    return std::make_unique<TonalScene> (
        [] (FakeEditorModel& m)
        {
            m.referenceId = "example";
            // Five crossovers make six bands, so each of the six choices in bandsMix appears once.
            // Across the default width of 652 pixels that leaves about 108 for each band. Solo
            // band 2 counts from 0 and is the one from 200 to 800 Hz.
            m.view.crossovers = { 60.0, 200.0, 800.0, 3000.0, 9000.0 };
            m.soloBand = 2;
        },
        [] (TonalView& v, FakeEditorModel& m)
        {
            v.setReference (exampleReference());
            v.setSpectrum (bandsMix (m.view.crossovers));
            rested (v);
        });
}

std::unique_ptr<juce::Component> noReference()
{
    // The model names no reference and the view gets none, but the mix is still there.
    return std::make_unique<TonalScene> ([] (FakeEditorModel&) {},
                                         [] (TonalView& v, FakeEditorModel&)
                                         {
                                             v.setSpectrum (exampleMix());
                                             rested (v);
                                         });
}

std::unique_ptr<juce::Component> missingReference()
{
    // Here the model does name a reference, yet no curve for it reaches the view. No spectrum is
    // set either, so the view has neither curve to draw.
    return std::make_unique<TonalScene> ([] (FakeEditorModel& m) { m.referenceId = "gone"; },
                                         [] (TonalView& v, FakeEditorModel&) { rested (v); });
}

std::unique_ptr<juce::Component> bandsWithoutWindows()
{
    return std::make_unique<TonalScene> (
        [] (FakeEditorModel& m)
        {
            m.referenceId = "example";
            m.view.bandsView = true;
        },
        [] (TonalView& v, FakeEditorModel&)
        {
            // The bands face is on, but this reference has no window spectra for it to work from.
            v.setReference (summaryOnlyReference());
            v.setSpectrum (exampleMix());
            rested (v);
        });
}

} // namespace

const std::vector<Scene>& tonalScenes()
{
    static const std::vector<Scene> all {
        { "tonal-spectrum", spectrum },
        { "tonal-hover-right", hoverAtRightEdge },
        { "tonal-silent", silentMix },
        { "tonal-drag", dragging },
        { "tonal-bands", bands },
        { "tonal-narrow", narrowCards },
        { "tonal-no-reference", noReference },
        { "tonal-missing-reference", missingReference },
        { "tonal-bands-summary-only", bandsWithoutWindows },
    };
    return all;
}

} // namespace zizivedi::shots
