#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace zizivedi
{

/** A message-thread timer that calls a function instead of a virtual callback, for owners that
    need more than one timer or do not want to derive from juce::Timer.

    Start, stop and destroy it on the message thread only; the callback runs there too. The
    callback may stop or restart the timer. [message thread] */
class CallbackTimer final : private juce::Timer
{
public:
    CallbackTimer() = default;
    explicit CallbackTimer (std::function<void()> callbackToUse) : callback (std::move (callbackToUse)) {}
    ~CallbackTimer() override { stopTimer(); }

    /** Replaces the function called on each tick; an empty function makes ticks do nothing. */
    void setCallback (std::function<void()> callbackToUse) { callback = std::move (callbackToUse); }

    /** Starts the timer with a period in milliseconds (at least 1), restarting the countdown
        when it already runs. */
    void start (int intervalMs) { startTimer (intervalMs); }

    /** Stops the timer; a tick already due is not called. */
    void stop() { stopTimer(); }

    bool isRunning() const noexcept { return isTimerRunning(); }

    /** The period in milliseconds, 0 when stopped. */
    int getIntervalMs() const noexcept { return getTimerInterval(); }

private:
    void timerCallback() override
    {
        if (callback)
            callback();
    }

    std::function<void()> callback;

    JUCE_DECLARE_NON_COPYABLE (CallbackTimer)
};

} // namespace zizivedi
