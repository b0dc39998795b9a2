// The meters view's scenes: its column of the compare window over readings the real meter bank
// measured from analytic signals and pink noise.

#include "library/LibraryService.h"
#include "shots/Scenes.h"
#include "support/FakeEditorModel.h"
#include "support/MetersViewTestAccess.h"
#include "ui/common/Palette.h"
#include "ui/views/MetersView.h"

#include <functional>

namespace zizivedi::shots
{
namespace
{

using test::FakeEditorModel;

/** The meters view on a fake model, over the compare window's panel background. */
class MetersScene : public juce::Component
{
public:
    // The order is fixed: the settings are saved first, setUpModel shapes the model before the
    // view is built on it, and setUpView runs last, on a view that already has its size.
    MetersScene (const std::function<void (FakeEditorModel&)>& setUpModel,
                 const std::function<void (MetersView&, FakeEditorModel&)>& setUpView, int width = 320, int height = 700)
    {
        // Must come before setUpModel, which may change the settings through withSettings(); taken
        // later, the destructor would restore the edited ones.
        original = model.getLibraryService().getSettings();
        setUpModel (model);
        // The same fake fills all four parameters, so whatever a scene writes to the model is seen
        // through each of them.
        view = std::make_unique<MetersView> (model, model, model, model);
        addAndMakeVisible (*view);
        // Calls resized() at once, which dereferences the view, so the view has to exist by now.
        setSize (width, height);
        setUpView (*view, model);
    }

    ~MetersScene() override
    {
        // The view goes first, so it is no longer there when the settings change back beneath it.
        view.reset();
        model.getLibraryService().applySettings (original); // the service is shared by the whole process
    }

    void resized() override { view->setBounds (getLocalBounds()); }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient::vertical (Palette::panel, 0.0f, Palette::background, (float) getHeight()));
        g.fillAll();
    }

    // Declared before the view, so it is destroyed after it; the view holds on to the model it was
    // given.
    FakeEditorModel model;
    Settings original;
    std::unique_ptr<MetersView> view;
};

//==================================================================================================
// Example data, measured once.

/** A trusted master: pink noise a little bright. */
const std::shared_ptr<const ReferenceCurve>& exampleReference()
{
    // A function-local static: the analysis runs on the first call, and the scenes that show a
    // reference then share the one curve.
    static const auto curve = test::analyseReference (test::pinkNoise (21, 24.0, 48000.0, 1.0f, 2.5f, -16.0f), 48000.0, "example",
                                                      "Trusted master");
    return curve;
}

/** The mix: louder and brighter than the reference. */
const juce::AudioBuffer<float>& exampleMixAudio()
{
    // Kept for the life of the process, so handing out a reference is fine; clippingMix() and
    // live() work on copies of it or of parts of other signals.
    static const auto audio = test::pinkNoise (5, 12.0, 48000.0, 3.0f, 1.0f, -15.0f);
    return audio;
}

const MeterReadings& exampleMix()
{
    static const auto readings = test::meterReadingsOf (exampleMixAudio());
    return readings;
}

/** The mix with its second half driven 5 dB harder, so it peaks just over full scale. */
const MeterReadings& clippingMix()
{
    // The lambda is called on the spot, so the audio can be altered in steps while the cached
    // result stays const.
    static const auto readings = []
    {
        // Plain auto makes a copy here, so the gain below leaves the shared mix as the other
        // scenes need it.
        auto audio = exampleMixAudio();
        // Start and length are both half the sample count: with 1000 samples, 500 to 999 are
        // scaled. 5 dB is a factor of about 1.78.
        audio.applyGain (audio.getNumSamples() / 2, audio.getNumSamples() / 2, juce::Decibels::decibelsToGain (5.0f));
        return test::meterReadingsOf (audio);
    }();
    return readings;
}

/** Right after a reset: the sliding windows go on, the measurement starts afresh. */
MeterReadings justReset()
{
    // A copy, so the cached readings keep their values for the scenes that show them unreset.
    auto r = exampleMix();
    // Levels in decibels have no finite value for "nothing measured yet", hence minus infinity;
    // the loudness range below is a width, so it restarts at zero.
    r.integrated = r.maxMomentary = r.maxShortTerm = r.truePeakMax = -std::numeric_limits<float>::infinity();
    r.loudnessRange = 0.0f;

    // Pointers rather than values, so that the loop writes to both channels of r and not to
    // copies.
    for (auto* c : { &r.left, &r.right })
    {
        c->peakHold = c->rmsHold = c->truePeakMax = c->vuHold = c->ppmHold = -std::numeric_limits<float>::infinity();
        c->crest = 0.0f;
    }

    r.resetCount += 1;
    return r;
}

// Builds the stereo signal for the scope. Kind 0 copies left to right, 2 copies it inverted, 3
// blends in a second noise; any other value, such as live()'s default of 1, returns the generated
// noise untouched. A left sample of 0.25 gives a right one of 0.25 for kind 0 and -0.25 for kind
// 2.
juce::AudioBuffer<float> scopeSignal (int kind)
{
    auto audio = test::pinkNoise (9, 3.0, 48000.0, 0.0f, 0.0f, -16.0f);
    // Differs from the first noise only in the first argument. The loop reads both with one index,
    // so their lengths must stay equal.
    const auto other = test::pinkNoise (10, 3.0, 48000.0, 0.0f, 0.0f, -16.0f);

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto l = audio.getSample (0, i);

        // For kind 3 the weights satisfy 0.36 + 0.64 = 1, so blending two unrelated noises of
        // equal power leaves the right channel's power about unchanged.
        if (kind == 0)
            audio.setSample (1, i, l); // mono
        else if (kind == 2)
            audio.setSample (1, i, -l); // out of phase
        else if (kind == 3)
            audio.setSample (1, i, 0.6f * audio.getSample (1, i) + 0.8f * other.getSample (1, i)); // wide
    }

    return audio;
}

// Edits a copy of the current settings and applies it whole, so fields the callback leaves alone
// keep their values. The change reaches the shared service; call this only from a scene's
// callbacks, after the constructor has saved the settings that the destructor puts back.
void withSettings (FakeEditorModel& m, const std::function<void (Settings&)>& edit)
{
    auto settings = m.getLibraryService().getSettings();
    edit (settings);
    m.getLibraryService().applySettings (settings);
}

/** Readings applied and the scope fed a second of frames. */
void live (MetersView& v, FakeEditorModel& m, const MeterReadings& r, int scopeKind = 1)
{
    // Set before the poll below, so a poll that reads the model finds this scene's readings.
    m.meters = r;
    v.pollIfIdle();
    // The view also gets the readings directly, so the picture does not depend on the poll alone.
    MetersViewTestAccess::applyReadings (v, r);
    const auto audio = scopeSignal (scopeKind);

    // A second and a half of frames at the owner's 30 Hz, so the scope's gain has settled.
    for (int i = 0; i < 45; ++i)
    {
        // At 48 kHz, 1/30 s is 1600 samples, of which each frame takes the first 768. The last
        // frame starts at 44 × 1600 = 70400 and ends at 71168, so the signal must be at least that
        // long.
        juce::AudioBuffer<float> part (2, 768);

        for (int ch = 0; ch < 2; ++ch)
            part.copyFrom (ch, 0, audio, ch, 1600 * i, 768);

        v.pushScope (test::scopeFrameOf (part, 768));
        // A fixed step instead of the clock: 45 ticks always add up to 1.5 s, however slowly the
        // scene is built.
        v.tick (1.0 / 30.0);
    }
}

// Sets only the model's side of a reference, with the id and name that exampleReference() was
// analysed under. The curve itself reaches the view through showReference(), so scenes with a
// reference use both.
void referenced (FakeEditorModel& m)
{
    m.referenceId = "example";
    m.referenceName = "Trusted master";
}

void showReference (MetersView& v)
{
    // A plain assignment to a field, which triggers no drawing by itself; hence the repaint()
    // below.
    v.reference = exampleReference();
    v.setRegionTag ("Chorus 2", "Region");
    v.repaint();
}

//==================================================================================================
std::unique_ptr<juce::Component> barsSplit()
{
    // The reference is in place before live() runs, so the ticks already work with it. The other
    // scenes with a reference keep this order too.
    return std::make_unique<MetersScene> (referenced,
                                          [] (MetersView& v, FakeEditorModel& m)
                                          {
                                              showReference (v);
                                              live (v, m, exampleMix());
                                          });
}

std::unique_ptr<juce::Component> barsCombinedK14()
{
    return std::make_unique<MetersScene> (
        [] (FakeEditorModel& m)
        {
            // View options are set in the first callback, so the view is built with them already
            // in the model.
            m.view.combinedBars = true;
            m.view.meterScale = 2;
        },
        [] (MetersView& v, FakeEditorModel& m) { live (v, m, exampleMix()); });
}

std::unique_ptr<juce::Component> barsTarget()
{
    return std::make_unique<MetersScene> ([] (FakeEditorModel& m) { m.view.meterScale = 4; },
                                          [] (MetersView& v, FakeEditorModel& m) { live (v, m, exampleMix()); });
}

std::unique_ptr<juce::Component> barsReset()
{
    return std::make_unique<MetersScene> (referenced,
                                          [] (MetersView& v, FakeEditorModel& m)
                                          {
                                              showReference (v);
                                              live (v, m, justReset());
                                          });
}

std::unique_ptr<juce::Component> barsClipping()
{
    return std::make_unique<MetersScene> ([] (FakeEditorModel& m) { m.view.peakHoldForever = true; },
                                          [] (MetersView& v, FakeEditorModel& m) { live (v, m, clippingMix()); });
}

std::unique_ptr<juce::Component> vuSideBySide()
{
    // 520 high instead of the default 700. The two stacked VU scenes keep the default height, so
    // this size belongs to the scene and should not be dropped.
    return std::make_unique<MetersScene> (
        [] (FakeEditorModel& m)
        {
            referenced (m);
            m.view.vuView = true;
        },
        [] (MetersView& v, FakeEditorModel& m)
        {
            showReference (v);
            live (v, m, exampleMix());
        },
        320, 520);
}

std::unique_ptr<juce::Component> vuStackedPeak()
{
    return std::make_unique<MetersScene> (
        [] (FakeEditorModel& m)
        {
            referenced (m);
            m.view.vuView = true;
            m.view.vuPeakMode = true;
        },
        [] (MetersView& v, FakeEditorModel& m)
        {
            showReference (v);
            live (v, m, exampleMix());
        });
}

std::unique_ptr<juce::Component> vuStackedRms()
{
    return std::make_unique<MetersScene> (
        [] (FakeEditorModel& m)
        {
            referenced (m);
            m.view.vuView = true;
            m.view.vuLongTerm = false;
            // Goes to the process-wide service, not just this model; the scene's destructor undoes
            // it.
            withSettings (m, [] (Settings& s) { s.rmsAes17 = false; });
        },
        [] (MetersView& v, FakeEditorModel& m)
        {
            showReference (v);
            // Kind 0 makes only the scope's frames mono; the readings still come from the stereo
            // mix.
            live (v, m, exampleMix(), 0);
        });
}

std::unique_ptr<juce::Component> stereoCollapsedMono()
{
    return std::make_unique<MetersScene> (
        [] (FakeEditorModel& m)
        {
            referenced (m);
            m.view.stereoCollapsed = true;
            // Only the model's flag changes: the readings and scope frames passed in below are
            // still stereo.
            m.mono = true;
        },
        [] (MetersView& v, FakeEditorModel& m)
        {
            showReference (v);
            live (v, m, exampleMix());
        });
}

std::unique_ptr<juce::Component> scopeMono()
{
    // The kind is given twice, once for the measured signal and once for the scope frames that
    // live() makes. Keep the two equal, or meters and scope would describe different signals.
    return std::make_unique<MetersScene> ([] (FakeEditorModel&) {}, [] (MetersView& v, FakeEditorModel& m)
                                          { live (v, m, test::meterReadingsOf (scopeSignal (0)), 0); });
}

std::unique_ptr<juce::Component> scopeWide()
{
    return std::make_unique<MetersScene> ([] (FakeEditorModel&) {}, [] (MetersView& v, FakeEditorModel& m)
                                          { live (v, m, test::meterReadingsOf (scopeSignal (3)), 3); });
}

std::unique_ptr<juce::Component> scopeOutOfPhase()
{
    return std::make_unique<MetersScene> (referenced,
                                          [] (MetersView& v, FakeEditorModel& m)
                                          {
                                              showReference (v);
                                              live (v, m, test::meterReadingsOf (scopeSignal (2)), 2);
                                          });
}

std::unique_ptr<juce::Component> tourExample()
{
    return std::make_unique<MetersScene> (referenced,
                                          [] (MetersView& v, FakeEditorModel& m)
                                          {
                                              // Set directly rather than through showReference(),
                                              // because this scene has its own tag text.
                                              v.reference = exampleReference();
                                              v.setRegionTag ("An example reference and mix, shown during the tour", "Example");
                                              live (v, m, exampleMix());
                                          });
}

} // namespace

const std::vector<Scene>& metersScenes()
{
    // Building the list runs no scene: each entry holds a function, and the models and audio are
    // made when it is called.
    static const std::vector<Scene> list {
        { "meters-bars-split", barsSplit },
        { "meters-bars-combined-k14", barsCombinedK14 },
        { "meters-bars-target", barsTarget },
        { "meters-bars-reset", barsReset },
        { "meters-bars-clipping", barsClipping },
        { "meters-vu-side-by-side", vuSideBySide },
        { "meters-vu-stacked-peak", vuStackedPeak },
        { "meters-vu-stacked-rms", vuStackedRms },
        { "meters-stereo-collapsed-mono", stereoCollapsedMono },
        { "meters-scope-mono", scopeMono },
        { "meters-scope-wide", scopeWide },
        { "meters-scope-out-of-phase", scopeOutOfPhase },
        { "meters-tour-example", tourExample },
    };
    return list;
}

} // namespace zizivedi::shots
