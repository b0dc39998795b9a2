#include "listen/ListenController.h"
#include "listen/ReferencePlayer.h"

#include "support/LibraryServiceFixture.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zizivedi
{
namespace
{

using test::rampFrame;
using test::rampSample;

/** True when the count output frames from at are the ramp (right = -left) continuing from the
    frame that left[at] names. */
bool isRampFrom (const test::PlayerDriver& d, size_t at, size_t count)
{
    if (at + count > d.left.size())
        return false;

    const auto first = std::llround (rampFrame (d.left[at]));

    for (size_t i = 0; i < count; ++i)
        if (d.left[at + i] != rampSample (first + (std::int64_t) i) || d.right[at + i] != -d.left[at + i])
            return false;

    return true;
}

/** The first output frame in [from, to) that names a frame in [low, high] and starts a run of
    count ramp frames; -1 when there is none. */
std::int64_t findRun (const test::PlayerDriver& d, size_t from, size_t to, std::int64_t low, std::int64_t high, size_t count)
{
    for (auto at = from; at < std::min (to, d.left.size()); ++at)
    {
        const auto named = std::llround (rampFrame (d.left[at]));

        if (named >= low && named <= high && isRampFrom (d, at, count))
            return (std::int64_t) at;
    }

    return -1;
}

TEST (ListenControllerWithThePlayer, ASelectedRegionPlaysTheFileFromTheRegionStartAndLoops)
{
    ASSERT_TRUE (test::haveProgram ("ffmpeg"));
    test::ServiceSandbox box;
    LibraryService service;

    // A reference analysed from noise, then pointed at a ramp file whose samples name their frames.
    const auto noise = box.folders.root().getChildFile ("Noise.wav");
    ASSERT_TRUE (test::makeAudioFile (noise, "anoisesrc=color=pink:amplitude=0.25:seed=2", 12.0, 48000, 2));
    const auto ramp = box.folders.root().getChildFile ("Ramp.wav");
    ASSERT_TRUE (test::makeRampFile (ramp, 13.0));

    const auto job = service.startAnalysis (noise);
    service.requestCommit (job, {});
    std::optional<LibraryService::JobInfo> info;
    test::runLoopUntil (
        [&]
        {
            info = service.jobInfo (job);
            return ! info || info->committed || info->error.isNotEmpty();
        },
        180000);
    ASSERT_TRUE (info && info->committed);

    ReferencePlayer player;
    juce::String referenceId = info->referenceId;
    View view;
    ListenController controller (service, player, { [&] { return referenceId; }, [&] { return view; }, [&] (const View& v) { view = v; } });

    ASSERT_TRUE (test::runLoopUntil ([&] { return controller.getCurve() != nullptr; }, 3000));
    controller.setRegions ({ { "1", "Loop", 2.0, 3.0, true } });
    controller.setSource (ramp);
    ASSERT_EQ (controller.getAudioFile(), ramp);
    ASSERT_TRUE (test::settle (player));
    ASSERT_EQ (player.getState(), PlayerControl::ready);

    test::PlayerDriver driver (player);
    driver.render (4800);
    EXPECT_TRUE (isRampFrom (driver, 0, 4800)) << "the whole track from 0";
    EXPECT_EQ (std::llround (rampFrame (driver.left[0])), 0);

    controller.selectRegion ("1");
    EXPECT_EQ (view.listenRegion, "1");
    ASSERT_TRUE (test::settle (player));
    driver.render (3 * 48000);

    // After the switch's short crossfade B plays the file from 2 s (frame 96000) on...
    const auto start = findRun (driver, 4800, 4800 + 4800, 96000, 96000 + 1200, 40000);
    ASSERT_GE (start, 0) << "no run of the ramp from the region start";

    // ... and about one second later from the region start again.
    const auto again = findRun (driver, (size_t) start + 46000, (size_t) start + 50000, 96000, 96000 + 1200, 1000);
    EXPECT_GE (again, 0) << "the region did not loop";
}

} // namespace
} // namespace zizivedi
