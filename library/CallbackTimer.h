#pragma once

#include <juce_events/juce_events.h>

#include <cmath>
#include <functional>

namespace zizivedi
{

/** A message-thread timer that calls a function instead of a virtual callback, for owners that
    need more than one timer or do not want to derive from juce::Timer.

    A tick never comes before its period has passed since start(): juce::Timer counts its periods
    on a thread that wakes at most every 100 ms, so a restarted juce::Timer can fire up to 100 ms
    early, which would cut a debounce short. Such an early tick is held back until it is due.

    Start, stop and destroy it on the message thread only; the callback runs there too. The
    callback may stop or restart the timer. [message thread] */
class CallbackTimer final : private juce::Timer
{
public:
    CallbackTimer() = default;
    explicit CallbackTimer (std::function<void()> callbackToUse)
        : callback (std::move (callbackToUse))
    {
    }
    ~CallbackTimer() override { stopTimer(); }

    /** Replaces the function called on each tick; an empty function makes ticks do nothing. */
    void setCallback (std::function<void()> callbackToUse) { callback = std::move (callbackToUse); }

    /** Starts the timer with a period in milliseconds (at least 1), restarting the countdown
        when it already runs: the next tick comes one full period from now. */
    void start (int intervalMs)
    {
        periodMs = juce::jmax (1, intervalMs);
        dueAtMs = nowMs() + periodMs;
        startTimer (periodMs);
    }

    /** Stops the timer; a tick already due is not called. */
    void stop()
    {
        stopTimer();
        periodMs = 0;
    }

    bool isRunning() const noexcept { return isTimerRunning(); }

    /** The period in milliseconds, 0 when stopped. */
    int getIntervalMs() const noexcept { return periodMs; }

private:
    static double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    void timerCallback() override
    {
        const auto now = nowMs();

        if (now + 1.0 < dueAtMs)
        {
            startTimer (juce::jmax (1, (int) std::ceil (dueAtMs - now))); // early: wait for the rest
            return;
        }

        if (getTimerInterval() != periodMs)
            startTimer (periodMs); // back to the whole period after a held-back tick

        dueAtMs = now + periodMs;

        if (callback)
            callback();
    }

    std::function<void()> callback;
    int periodMs = 0;
    double dueAtMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (CallbackTimer)
};

} // namespace zizivedi
