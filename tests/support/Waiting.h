#pragma once

#include <functional>

namespace zizivedi::test
{

/** Delivers the messages and timer callbacks due on the message thread (this thread) until the
    condition holds or the time is up; returns the condition's last value. */
bool runLoopUntil (const std::function<bool()>& condition, int timeoutMs);

/** Delivers one due message or timer callback, when there is one; true when one ran. */
bool runLoopOnce();

/** Runs the message loop for a while. */
void runLoopFor (int ms);

/** Checks the condition every stepMs until it holds or the time is up, sleeping in between and
    running no message: for a condition another process or thread brings about. Returns the
    condition's last value. */
bool sleepUntil (const std::function<bool()>& condition, int timeoutMs, int stepMs = 5);

} // namespace zizivedi::test
