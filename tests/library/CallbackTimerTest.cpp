#include "library/CallbackTimer.h"
#include "support/LibraryServiceFixture.h"

#include <gtest/gtest.h>

namespace zizivedi
{
namespace
{

double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

TEST (CallbackTimer, RestartingPostponesTheTickByAWholePeriod)
{
    std::vector<double> ticks;
    CallbackTimer timer ([&] { ticks.push_back (now()); });

    // Restarts at random phases of JUCE's timer thread; each must push the tick a full period on.
    double lastStart = 0.0;

    for (int i = 0; i < 8; ++i)
    {
        timer.start (200);
        lastStart = now();
        test::runLoopFor (37 + 11 * i);
    }

    EXPECT_TRUE (ticks.empty());
    ASSERT_TRUE (test::runLoopUntil ([&] { return ! ticks.empty(); }, 1000));
    // JUCE's timer thread counts whole milliseconds, so a tick may come up to 1 ms before the period on a
    // finer clock; a restart that kept the old phase would tick 86 ms after the last start.
    EXPECT_GE (ticks[0] - lastStart, 198.0);
    EXPECT_LT (ticks[0] - lastStart, 300.0);
}

TEST (CallbackTimer, TicksPeriodicallyUntilStoppedAndMayStopItself)
{
    int ticks = 0;
    CallbackTimer timer;
    timer.setCallback ([&] { ++ticks; });
    timer.start (50);
    EXPECT_TRUE (timer.isRunning());
    EXPECT_EQ (timer.getIntervalMs(), 50);

    ASSERT_TRUE (test::runLoopUntil ([&] { return ticks >= 3; }, 2000));
    timer.stop();
    EXPECT_FALSE (timer.isRunning());
    const auto stoppedAt = ticks;
    test::runLoopFor (200);
    EXPECT_EQ (ticks, stoppedAt);

    timer.setCallback (
        [&]
        {
            ++ticks;
            timer.stop();
        });
    timer.start (20);
    test::runLoopFor (300);
    EXPECT_EQ (ticks, stoppedAt + 1) << "a callback that stops its timer is the last one";
}

} // namespace
} // namespace zizivedi
