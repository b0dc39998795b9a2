#include "support/Waiting.h"

#include <juce_events/juce_events.h>

namespace juce
{
// The step of JUCE's dispatch loop. The library is built without modal loops, so
// MessageManager::runDispatchLoopUntil is not there; the tests pump the queue with this.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace zizivedi::test
{

bool runLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return condition();

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

bool runLoopOnce()
{
    return juce::dispatchNextMessageOnSystemQueue (true);
}

void runLoopFor (int ms)
{
    runLoopUntil ([] { return false; }, ms);
}

bool sleepUntil (const std::function<bool()>& condition, int timeoutMs, int stepMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return condition();

        juce::Thread::sleep (stepMs);
    }

    return true;
}

} // namespace zizivedi::test
