// Fonts and text widths on the painting path (hit and miss), and one repaint of the gallery of the
// look's widgets at pixel scale 1 and 2.

#include "bench/BenchSupport.h"
#include "shots/Scenes.h"
#include "ui/common/Fonts.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace zizivedi;

void FontsGetHit (benchmark::State& state)
{
    const ZizivediLookAndFeel look;
    Fonts::get (12.0f, 500, 0.02f);

    for (auto _ : state)
        benchmark::DoNotOptimize (Fonts::get (12.0f, 500, 0.02f));
}
BENCHMARK (FontsGetHit);

void FontsGetMiss (benchmark::State& state)
{
    const ZizivediLookAndFeel look;
    float height = 1000.0f; // heights no view uses: every call makes a font

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (Fonts::get (height, 500, 0.02f));
        height += 0.001f;
    }
}
BENCHMARK (FontsGetMiss)->Iterations (20000); // the font cache is never emptied

void TextWidthHit (benchmark::State& state)
{
    const ZizivediLookAndFeel look;
    const auto font = Fonts::get (12.0f, 500);
    const juce::String text ("Reference");
    textWidth (font, text);

    for (auto _ : state)
        benchmark::DoNotOptimize (textWidth (font, text));
}
BENCHMARK (TextWidthHit);

/** Texts that always miss: twice as many as the cache holds before it empties. */
std::vector<juce::String> distinctTexts()
{
    std::vector<juce::String> texts;
    for (size_t i = 0; i < 2 * textWidthCacheLimit; ++i)
        texts.push_back ("Reference " + juce::String ((int) i));
    return texts;
}

void TextWidthMiss (benchmark::State& state)
{
    const ZizivediLookAndFeel look;
    const auto font = Fonts::get (12.0f, 500);
    const auto texts = distinctTexts();
    size_t i = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (textWidth (font, texts[i]));
        i = (i + 1) % texts.size();
    }
}
BENCHMARK (TextWidthMiss);

/** Baseline: the measurement alone, without the cache. */
void MeasureTextWidth (benchmark::State& state)
{
    const ZizivediLookAndFeel look;
    const auto font = Fonts::get (12.0f, 500);
    const auto texts = distinctTexts();
    size_t i = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (measureTextWidth (font, texts[i]));
        i = (i + 1) % texts.size();
    }
}
BENCHMARK (MeasureTextWidth);

void GalleryRepaint (benchmark::State& state)
{
    if (! bench::haveDisplay (state, "needs an X display for its alert windows (run under xvfb-run)"))
        return;

    const bench::ScopedGui gui;
    const bench::ScopedLook look;

    {
        const auto gallery = shots::makeGallery();
        const auto scale = (float) state.range (0);

        for (auto _ : state)
            benchmark::DoNotOptimize (gallery->createComponentSnapshot (gallery->getLocalBounds(), true, scale));

        state.counters["pixels"] = (double) gallery->getWidth() * gallery->getHeight() * scale * scale;
    }
}
BENCHMARK (GalleryRepaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

} // namespace
