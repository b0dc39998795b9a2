// The tonal view at the compare window's size: a repaint with its two static layers cached (the
// usual 30 Hz frame) and rendered afresh (while the range eases or after a change), at pixel
// scales 1 and 2; and the work of one timer tick, a new frame and one range update.

#include "bench/BenchSupport.h"
#include "support/FakeEditorModel.h"
#include "support/TonalViewTestAccess.h"

#include <benchmark/benchmark.h>

namespace zizivedi
{
namespace
{

/** A tonal view of 652 × 400 over a reference and a mix analysed from pink noise. */
struct TonalBench
{
    TonalBench()
    {
        model.recording = false;
        model.referenceId = "pink";
        model.view.showMixRange = true;
        model.view.showReferenceMedian = true;
        view = std::make_unique<TonalView> (model, model, model);
        view->setSize (652, 400);
        view->setReference (test::analyseReference (test::pinkNoise (3, 20.0, 48000.0, 1.0f, 2.0f), 48000.0, "pink", "Pink"));
        frames[0] = test::analyseMix (test::pinkNoise (5, 8.0, 48000.0, 4.0f), 48000.0);
        frames[1] = test::analyseMix (test::pinkNoise (6, 8.0, 48000.0, 3.0f), 48000.0);
        view->setSpectrum (frames[0]);

        for (int i = 0; i < 300; ++i)
            view->updateRange();
    }

    bench::ScopedLook look; // first: the default while the rest lives
    test::FakeEditorModel model;
    std::unique_ptr<TonalView> view;
    SpectrumSnapshot frames[2];
};

/** paint() into an image of the view's size at a pixel scale; Arg 0: scale, Arg 1: 1 = cached layers. */
void TonalViewPaint (benchmark::State& state)
{
    if (! bench::haveDisplay (state))
        return;

    const bench::ScopedGui gui;

    {
        TonalBench bench;
        const auto scale = (float) state.range (0);
        const auto cached = state.range (1) != 0;
        juce::Image image (juce::Image::ARGB, juce::roundToInt (652 * scale), juce::roundToInt (400 * scale), true);

        for (auto _ : state)
        {
            if (! cached)
                TonalViewTestAccess::dropLayers (*bench.view);

            juce::Graphics g (image); // over the last frame: blending costs the same whatever lies below
            g.addTransform (juce::AffineTransform::scale (scale));
            bench.view->paint (g);
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK (TonalViewPaint)
    ->ArgNames ({ "scale", "cached" })
    ->Args ({ 1, 1 })
    ->Args ({ 1, 0 })
    ->Args ({ 2, 1 })
    ->Args ({ 2, 0 })
    ->Unit (benchmark::kMillisecond);

/** One 30 Hz tick of the owner: a new frame, then one range update. */
void TonalViewTick (benchmark::State& state)
{
    if (! bench::haveDisplay (state))
        return;

    const bench::ScopedGui gui;

    {
        TonalBench bench;
        size_t i = 0;

        for (auto _ : state)
        {
            bench.view->setSpectrum (bench.frames[i]);
            bench.view->updateRange();
            i ^= 1;
        }
    }
}
BENCHMARK (TonalViewTick)->Unit (benchmark::kMicrosecond);

/** The range update alone (five display curves of 240 bands). */
void TonalViewUpdateRange (benchmark::State& state)
{
    if (! bench::haveDisplay (state))
        return;

    const bench::ScopedGui gui;

    {
        TonalBench bench;
        auto frame = bench.frames[0];
        frame.hasRange = 1;
        bench.view->setSpectrum (frame);

        for (auto _ : state)
            bench.view->updateRange();
    }
}
BENCHMARK (TonalViewUpdateRange)->Unit (benchmark::kMicrosecond);

} // namespace
} // namespace zizivedi
