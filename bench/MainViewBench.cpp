// The whole compare window over the tests' fake model with live data from the engine and a
// reference compared by one region: a full repaint at 1220 × 822 in the software renderer at
// pixel scales 1 and 2, and the 30 Hz tick's own work with nothing changed, with its heap
// allocations and the view-record copies (getView) it makes.

#include "bench/BenchSupport.h"
#include "library/CurveFile.h"
#include "library/LibraryService.h"
#include "support/FakeEditorModel.h"
#include "support/MetersViewTestAccess.h"
#include "ui/compare/MainView.h"

#include <benchmark/benchmark.h>

namespace zizivedi
{
namespace
{

constexpr double rate = 48000.0;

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

/** Gives body a shown compare window over the live data, comparing by the region or not, with
    its timer stopped and 60 ticks run so that the range and the meters settle; withReadings
    hands the meters the mix's readings before those ticks. */
template <typename Body>
void withMainView (benchmark::State& state, bool compareRegion, bool withReadings, Body&& body)
{
    if (! bench::haveDisplay (state))
        return;

    const bench::ScopedGui gui;
    const bench::ScopedLook look;
    test::FakeEditorModel model;
    liveData (model);
    model.view.compareRegion = compareRegion;

    MainView view (model);
    view.stopTimer();
    view.setVisible (true);

    if (withReadings)
        MetersViewTestAccess::applyReadings (view.getMetersView(), model.meters);

    for (int i = 0; i < 60; ++i)
        view.timerCallback();

    body (view, model);
}

/** Arg 0: the pixel scale. */
void MainViewRepaint (benchmark::State& state)
{
    withMainView (state, true, true,
                  [&] (MainView& view, test::FakeEditorModel&)
                  {
                      const auto scale = (float) state.range (0);
                      juce::Image image (juce::Image::ARGB, (int) (view.getWidth() * scale), (int) (view.getHeight() * scale), true,
                                         juce::SoftwareImageType());

                      for (auto _ : state)
                      {
                          juce::Graphics g (image);
                          g.addTransform (juce::AffineTransform::scale (scale));
                          view.paintEntireComponent (g, true);
                      }
                  });
}
BENCHMARK (MainViewRepaint)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

/** Arg 0: 1 = a region comparison (its label and caption are rebuilt every tick). */
void MainViewTick (benchmark::State& state)
{
    withMainView (state, state.range (0) != 0, false,
                  [&] (MainView& view, test::FakeEditorModel& model)
                  {
                      // One recorded tick: how many view-record copies a tick takes.
                      model.clearCalls();
                      view.timerCallback();
                      const auto copies = model.count ("getView");
                      model.recording = false;

                      bench::timeTicks (state, [&] { view.timerCallback(); });
                      state.counters["getView/tick"] = copies;
                  });
}
BENCHMARK (MainViewTick)->ArgName ("region")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

} // namespace
} // namespace zizivedi
