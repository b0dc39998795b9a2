#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>

namespace zizivedi::app::platform
{

/** A libpulse context on a mainloop of its own, driven by whoever owns it. Every wait is bounded:
    without a server the connection fails at once, and no step waits longer than its deadline. */
class PulseConnection
{
public:
    PulseConnection();
    ~PulseConnection();

    PulseConnection (const PulseConnection&) = delete;
    PulseConnection& operator= (const PulseConnection&) = delete;

    /** Connects (never starting a server) within timeoutMs. Returns 0, or a code. */
    uint32_t connect (const char* clientName, int timeoutMs);

    /** Runs the loop until done() or the operation ended or timeoutMs passed; false on a timeout
        or a dead context. The operation is unreferenced. */
    bool wait (pa_operation* operation, int timeoutMs);

    /** One pass of the loop, waiting at most maxWaitMs; false when the loop or context died. */
    bool iterate (int maxWaitMs);

    bool isAlive() const;

    /** The code of the context's last error. */
    uint32_t lastErrorCode() const;

    pa_mainloop* getMainloop() const noexcept { return mainloop; }
    pa_context* getContext() const noexcept { return context; }

private:
    pa_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
};

} // namespace zizivedi::app::platform
