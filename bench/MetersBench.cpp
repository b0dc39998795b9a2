// The meters view in its column of the compare window (320 × 700): a live repaint over the cached
// static layer and one with the layer rendered afresh, at pixel scales 1 and 2; one display frame
// (read, compare, repaint requests, needles) and one owner tick.

#include "bench/BenchSupport.h"
#include "support/FakeEditorModel.h"
#include "support/MetersViewTestAccess.h"

#include <benchmark/benchmark.h>

namespace zizivedi
{
namespace
{

using Access = MetersViewTestAccess;

/** A meters view over a reference and two records measured from pink noise. */
struct MetersBench
{
    explicit MetersBench (bool vuView)
    {
        model.recording = false;
        model.view.vuView = vuView;
        view = std::make_unique<MetersView> (model, model, model, model);
        view->setSize (320, 700);
        view->reference = test::analyseReference (test::pinkNoise (3, 12.0, 48000.0, 1.0f, 2.0f), 48000.0, "pink", "Pink");
        records[0] = test::meterReadingsOf (test::pinkNoise (5, 4.0, 48000.0, 3.0f, 0.0f, -15.0f));
        records[1] = test::meterReadingsOf (test::pinkNoise (6, 4.1, 48000.0, 3.0f, 0.0f, -14.0f));
        model.meters = records[0];
        view->pollIfIdle();
        scope = test::scopeFrameOf (test::pinkNoise (7, 0.1));

        for (int i = 0; i < 30; ++i)
            view->pushScope (scope);
    }

    bench::ScopedLook look; // first: the default while the rest lives
    test::FakeEditorModel model;
    std::unique_ptr<MetersView> view;
    MeterReadings records[2];
    ScopeSnapshot scope;
};

/** paint() into an image of the view's size; Arg 0: pixel scale, Arg 1: 1 = static layer cached,
    Arg 2: 1 = VU view. */
void MetersViewPaint (benchmark::State& state)
{
    if (! bench::haveDisplay (state))
        return;

    const bench::ScopedGui gui;

    {
        MetersBench bench (state.range (2) != 0);
        const auto scale = (float) state.range (0);
        const auto cached = state.range (1) != 0;
        juce::Image image (juce::Image::ARGB, juce::roundToInt (320 * scale), juce::roundToInt (700 * scale), true);

        for (auto _ : state)
        {
            if (! cached)
                Access::dropStaticLayer (*bench.view);

            juce::Graphics g (image); // over the last frame: blending costs the same whatever lies below
            g.addTransform (juce::AffineTransform::scale (scale));
            bench.view->paint (g);
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK (MetersViewPaint)
    ->ArgNames ({ "scale", "cached", "vu" })
    ->Args ({ 1, 1, 0 })
    ->Args ({ 1, 0, 0 })
    ->Args ({ 2, 1, 0 })
    ->Args ({ 2, 0, 0 })
    ->Args ({ 1, 1, 1 })
    ->Args ({ 1, 0, 1 })
    ->Args ({ 2, 1, 1 })
    ->Args ({ 2, 0, 1 })
    ->Unit (benchmark::kMillisecond);

/** One display frame that passes the rate limit, with new readings each time; Arg 0: 1 = VU view. */
void MetersViewFrame (benchmark::State& state)
{
    if (! bench::haveDisplay (state))
        return;

    const bench::ScopedGui gui;

    {
        MetersBench bench (state.range (0) != 0);
        bench.view->addToDesktop (0);
        bench.view->setVisible (true);
        double t = 0.0;
        bench.view->clock = [&t] { return t; };
        size_t i = 0;

        for (auto _ : state)
        {
            t += 0.031;
            bench.model.meters = bench.records[i];
            bench.model.meters.blockCount += 1;
            Access::onFrame (*bench.view, t);
            i ^= 1;
        }
    }
}
BENCHMARK (MetersViewFrame)->ArgNames ({ "vu" })->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

/** One owner tick: falling peaks, mono and layout checks (a copy of the View), the scope's fade. */
void MetersViewTick (benchmark::State& state)
{
    if (! bench::haveDisplay (state))
        return;

    const bench::ScopedGui gui;

    {
        MetersBench bench (false);

        for (auto _ : state)
        {
            Access::setScopeFade (*bench.view, 40); // the fade running, as while frames arrive
            bench.view->tick (1.0 / 30.0);
        }
    }
}
BENCHMARK (MetersViewTick)->Unit (benchmark::kMicrosecond);

/** One vectorscope frame of 768 points drawn into the persistence image. */
void MetersViewPushScope (benchmark::State& state)
{
    if (! bench::haveDisplay (state))
        return;

    const bench::ScopedGui gui;

    {
        MetersBench bench (false);

        for (auto _ : state)
            bench.view->pushScope (bench.scope);
    }
}
BENCHMARK (MetersViewPushScope)->Unit (benchmark::kMicrosecond);

} // namespace
} // namespace zizivedi
