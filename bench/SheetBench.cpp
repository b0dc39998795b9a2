// The new-reference sheet's paint with a partial curve, as the 20 Hz poll repaints it while a job
// runs: a backdrop, the card, three smoothed 240-band curves and their two paths, at pixel scales
// 1 and 2; beside it the same sheet right after opening (the placeholder instead of the curve).
// The scenes are the ones zizivedi-shots draws.

#include "shots/Scenes.h"
#include "ui/common/ZizivediLookAndFeel.h"
#include "ui/main/NewReferenceSheet.h"

#include <benchmark/benchmark.h>

namespace zizivedi
{
namespace
{

void NewReferenceSheetPaint (benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        state.SkipWithError ("needs an X display (run under xvfb-run)");
        return;
    }

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI gui;

    {
        ZizivediLookAndFeel look;
        juce::LookAndFeel::setDefaultLookAndFeel (&look);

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
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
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
