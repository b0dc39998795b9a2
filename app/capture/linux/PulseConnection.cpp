/*
 * Drives a PulseAudio client connection synchronously on the calling thread. Connecting and
 * waiting for an operation both loop over single main loop passes until the state they look for is
 * reached or a deadline passes. Server callbacks run inside those passes, so nothing arrives
 * unless a caller keeps iterating.
 */
#include "app/capture/linux/PulseConnection.h"

#include "app/capture/CapturePlatform.h"

#include <chrono>

namespace zizivedi::app::platform
{

namespace
{
using Clock = std::chrono::steady_clock;

int millisecondsLeft (Clock::time_point deadline)
{
    // The cast truncates, so 0.9 ms left gives 0, which both loops take as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    return left > 0 ? (int) left : 0;
}
} // namespace

PulseConnection::PulseConnection()
    : mainloop (pa_mainloop_new())
{
}

PulseConnection::~PulseConnection()
{
    // The context goes first because it runs on the main loop's API.
    if (context != nullptr)
    {
        pa_context_disconnect (context);
        pa_context_unref (context);
    }

    if (mainloop != nullptr)
        pa_mainloop_free (mainloop);
}

uint32_t PulseConnection::connect (const char* clientName, int timeoutMs)
{
    if (mainloop == nullptr)
        return soundServerCode (PA_ERR_INTERNAL);

    context = pa_context_new (pa_mainloop_get_api (mainloop), clientName);

    if (context == nullptr)
        return soundServerCode (PA_ERR_INTERNAL);

    if (pa_context_connect (context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return lastErrorCode();

    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        const auto state = pa_context_get_state (context);

        if (state == PA_CONTEXT_READY)
            return 0;

        if (! PA_CONTEXT_IS_GOOD (state))
            return lastErrorCode();

        // Each pass gets only what remains: with 2000 ms allowed and 1500 ms spent, at most 500.
        const auto left = millisecondsLeft (deadline);

        if (left == 0 || ! iterate (left))
            return left == 0 ? timeoutCode : lastErrorCode();
    }
}

// Takes over the operation's reference. True means only that it stopped running in time; whether
// the server granted the request is known from its callback alone.
bool PulseConnection::wait (pa_operation* operation, int timeoutMs)
{
    if (operation == nullptr)
        return false;

    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    auto ok = true;

    while (pa_operation_get_state (operation) == PA_OPERATION_RUNNING)
    {
        const auto left = millisecondsLeft (deadline);

        if (left == 0 || ! iterate (left) || ! isAlive())
        {
            // Once cancelled, its callback no longer runs, so user data on the caller's stack may
            // go out of scope.
            pa_operation_cancel (operation);
            ok = false;
            break;
        }
    }

    pa_operation_unref (operation);
    return ok;
}

bool PulseConnection::iterate (int maxWaitMs)
{
    // The timeout is in microseconds here.
    if (pa_mainloop_prepare (mainloop, maxWaitMs * 1000) < 0)
        return false;

    if (pa_mainloop_poll (mainloop) < 0)
        return false;

    return pa_mainloop_dispatch (mainloop) >= 0;
}

bool PulseConnection::isAlive() const
{
    return context != nullptr && PA_CONTEXT_IS_GOOD (pa_context_get_state (context));
}

uint32_t PulseConnection::lastErrorCode() const
{
    const auto error = context != nullptr ? pa_context_errno (context) : PA_ERR_INTERNAL;
    // An error of 0 would read as success.
    return soundServerCode (error != 0 ? error : PA_ERR_UNKNOWN);
}

} // namespace zizivedi::app::platform
