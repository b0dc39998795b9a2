// The new-reference sheet's paint with a partial curve, as the 20 Hz poll repaints it while a job
// runs: a backdrop, the card, three smoothed 240-band curves and their two paths, at pixel scales
// 1 and 2; beside it the same sheet right after opening (the placeholder instead of the curve).
// The scenes are the ones zizivedi-shots draws.

#include "bench/BenchSupport.h"
#include "shots/Scenes.h"
#include "ui/common/NewReferenceSheet.h"

#include <benchmark/benchmark.h>

namespace zizivedi
{
namespace
{

void NewReferenceSheetPaint (benchmark::State& state)
{
    if (! bench::haveDisplay (state))
        return;

    const bench::ScopedGui gui;

    {
        const bench::ScopedLook look;

        const auto* name = state.range (1) != 0 ? "new-reference-partial" : "new-reference-opened";
        std::unique_ptr<juce::Component> scene;
        for (const auto& s : shots::scenes())
            if (juce::String (s.name) == name)
                scene = s.make();

        auto* sheet = scene != nullptr ? dynamic_cast<NewReferenceSheet*> (scene->getChildComponent (0)) : nullptr;
        if (sheet == nullptr)
        {
            state.SkipWithError ("no such scene");
        }
        else
        {
            const auto scale = (float) state.range (0);
            juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) sheet->getWidth() * scale),
                               juce::roundToInt ((float) sheet->getHeight() * scale), true);

            for (auto _ : state)
            {
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                sheet->paint (g);
                benchmark::ClobberMemory();
            }
        }

        scene.reset();
    }
}
BENCHMARK (NewReferenceSheetPaint)
    ->ArgNames ({ "scale", "curve" })
    ->Args ({ 1, 1 })
    ->Args ({ 2, 1 })
    ->Args ({ 1, 0 })
    ->Args ({ 2, 0 })
    ->Unit (benchmark::kMillisecond);

} // namespace
} // namespace zizivedi
