// The whole compare window over the tests' fake model with live data from the engine and a
// reference compared by one region: a full repaint at 1220 × 822 in the software renderer at
// pixel scales 1 and 2, and the 30 Hz tick's own work with nothing changed, with its heap
// allocations and the view-record copies (getView) it makes.

#include "library/CurveFile.h"
#include "library/LibraryService.h"
#include "support/AllocationCounter.h"
#include "support/FakeEditorModel.h"
#include "support/MetersViewTestAccess.h"
#include "ui/common/ZizivediLookAndFeel.h"
#include "ui/main/MainView.h"

#include <benchmark/benchmark.h>

namespace zizivedi
{
namespace
{

constexpr double rate = 48000.0;

bool haveDisplay (benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        return true;

    state.SkipWithError ("needs an X display (run under xvfb-run)");
    return false;
}

/** A reference with a region in the sandboxed library, selected and compared by that region;
    the mix's meters and spectrum measured from pink noise. */
void liveData (test::FakeEditorModel& model)
{
    auto curve = *test::analyseReference (test::pinkNoise (21, 40.0, rate, 1.0f, 2.5f, -16.0f), rate, "bench-ref", "Bench Reference");
    curve.regions.push_back ({ "1", "Chorus", 12.0, 28.0, true });
    auto& service = model.getLibraryService();
    service.getTourMarks().markSeen (MainView::tourName);
    const auto file = service.getLibrary().fileFor (curve.name, {});
    file.getParentDirectory().createDirectory();
    auto written = CurveFile::save (curve, file);
    juce::ignoreUnused (written);
    service.rescanLibrary();

    const auto mix = test::pinkNoise (5, 8.0, rate, 3.0f, 1.0f, -15.0f);
    model.referenceId = curve.id;
    model.referenceName = curve.name;
    model.view.compareRegion = true;
    model.view.listenRegion = "1";
    model.meters = test::meterReadingsOf (mix);
    model.pendingSpectrum = test::analyseMix (mix, rate);
    model.listen.state = ListenState::ready;
    model.listen.hostPlaying = true;
    model.listen.positionSeconds = 15.0;
}

/** Arg 0: the pixel scale. */
void MainViewRepaint (benchmark::State& state)
{
    if (! haveDisplay (state))
        return;

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI gui;

    {
        ZizivediLookAndFeel look;
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        test::FakeEditorModel model;
        liveData (model);

        {
            MainView view (model);
            view.stopTimer();
            view.setVisible (true);
            MetersViewTestAccess::applyReadings (view.getMetersView(), model.meters);

            for (int i = 0; i < 60; ++i) // the range and the meters settle
                view.timerCallback();

            const auto scale = (float) state.range (0);
            juce::Image image (juce::Image::ARGB, (int) (view.getWidth() * scale), (int) (view.getHeight() * scale), true,
                               juce::SoftwareImageType());

            for (auto _ : state)
            {
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                view.paintEntireComponent (g, true);
            }
        }

        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}
BENCHMARK (MainViewRepaint)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

/** Arg 0: 1 = a region comparison (its label and caption are rebuilt every tick). */
void MainViewTick (benchmark::State& state)
{
    if (! haveDisplay (state))
        return;

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI gui;

    {
        ZizivediLookAndFeel look;
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        test::FakeEditorModel model;
        liveData (model);
        model.view.compareRegion = state.range (0) != 0;

        {
            MainView view (model);
            view.stopTimer();
            view.setVisible (true);

            for (int i = 0; i < 60; ++i)
                view.timerCallback();

            // One recorded tick: how many view-record copies a tick takes.
            model.clearCalls();
            view.timerCallback();
            const auto copies = model.count ("getView");
            model.recording = false;

            std::int64_t allocations = 0;

            for (auto _ : state)
            {
                const test::AllocationCounter counter;
                view.timerCallback();
                allocations += counter.allocations();
            }

            state.counters["allocations/tick"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
            state.counters["getView/tick"] = copies;
        }

        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}
BENCHMARK (MainViewTick)->ArgName ("region")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

} // namespace
} // namespace zizivedi
