// The capture screen while it records, on a session fed by the tests' producer with pink-ish
// noise: one 30 Hz tick whose analysis snapshot is unchanged (the common case, no allocation) and
// a full repaint at 1240 x 728 in the software renderer at scales 1 and 2. The allocations of a
// tick that picks up a new snapshot (it builds a ReferenceCurve) are reported as a counter.

#include "app/captureview/CaptureView.h"
#include "support/AllocationCounter.h"
#include "support/TestCaptureSource.h"
#include "support/UserFoldersSandbox.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <random>

namespace zizivedi
{
namespace
{

test::TestCaptureSource::Frames noise (double seconds, uint32_t seed)
{
    test::TestCaptureSource::Frames frames;
    const auto n = (size_t) (seconds * 48000.0);
    frames.left.resize (n);
    frames.right.resize (n);
    std::mt19937 random (seed);
    std::normal_distribution<float> gauss (0.0f, 0.1f);
    float a = 0, b = 0;

    for (size_t i = 0; i < n; ++i)
    {
        a = 0.98f * a + gauss (random);
        b = 0.98f * b + gauss (random);
        frames.left[i] = 0.2f * a;
        frames.right[i] = 0.2f * (0.7f * a + 0.3f * b);
    }

    return frames;
}

struct CaptureViewBench
{
    CaptureViewBench()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        service = LibraryService::instance();
        sheet = std::make_unique<NewReferenceSheet> (*service, "Select it in the library when ready");
        view = std::make_unique<app::CaptureView> (*service, *sheet);
        view->listApps = [] (bool)
        {
            app::AudioAppInfo producer;
            producer.name = "Producer";
            producer.appId = "producer";
            producer.pid = 1;
            producer.playing = true;
            return std::vector<app::AudioAppInfo> { producer };
        };
        view->makeSession = [this]
        {
            auto backend = std::make_unique<test::TestCaptureSource>();
            source = backend.get();
            return std::make_unique<app::CaptureSession> (std::move (backend));
        };
        view->setSize (1240, 728);
        view->setVisible (true);
        view->getTrimToggle().setToggleState (false, juce::dontSendNotification);
        view->toggleRecord(); // live at once with trimming off

        // Ten seconds of sound, then ticks until the view holds a curve.
        source->push (noise (10.0, 3));

        for (int i = 0; i < 400 && ! newSnapshotSeen; ++i)
        {
            juce::Thread::sleep (10);
            const auto before = view->getLiveCurve();
            const test::AllocationCounter counter;
            view->timerCallback();

            if (view->getLiveCurve() != before)
            {
                newSnapshotAllocations = counter.allocations();
                newSnapshotSeen = true;
            }
        }
    }

    ~CaptureViewBench()
    {
        view = nullptr;
        sheet = nullptr;
        service = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    test::UserFoldersSandbox folders;
    ZizivediLookAndFeel look;
    std::shared_ptr<LibraryService> service;
    std::unique_ptr<NewReferenceSheet> sheet;
    std::unique_ptr<app::CaptureView> view;
    test::TestCaptureSource* source = nullptr;
    bool newSnapshotSeen = false;
    int64_t newSnapshotAllocations = -1;
};

void BM_CaptureViewTick (benchmark::State& state)
{
    CaptureViewBench bench;
    int64_t allocations = 0, ticks = 0;

    for (auto _ : state)
    {
        const test::AllocationCounter counter;
        bench.view->timerCallback();
        allocations += counter.allocations();
        ++ticks;
    }

    state.counters["allocationsPerTick"] = (double) allocations / (double) std::max<int64_t> (ticks, 1);
    state.counters["newSnapshotTickAllocations"] = (double) bench.newSnapshotAllocations;
    state.counters["live"] = bench.view->getState() == app::CaptureView::State::live ? 1.0 : 0.0;
}

void BM_CaptureViewRepaint (benchmark::State& state)
{
    CaptureViewBench bench;
    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, (int) (1240 * scale), (int) (728 * scale), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        bench.view->paintEntireComponent (g, true);
    }
}

} // namespace

BENCHMARK (BM_CaptureViewTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CaptureViewRepaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

} // namespace zizivedi
