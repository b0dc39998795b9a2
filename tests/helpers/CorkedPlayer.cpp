// zizivedi-corked-player: opens one playback stream on the sound server, paused (corked) from
// the start, and keeps it until it is killed: an application that has a stream and plays nothing.

#include <pulse/pulseaudio.h>

#include <cstdio>

int main()
{
    auto* loop = pa_mainloop_new();
    auto* context = pa_context_new (pa_mainloop_get_api (loop), "zizivedi-corked-player");

    if (context == nullptr || pa_context_connect (context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return 1;

    pa_stream* stream = nullptr;

    for (;;)
    {
        if (pa_mainloop_iterate (loop, 1, nullptr) < 0)
            return 1;

        const auto state = pa_context_get_state (context);

        if (! PA_CONTEXT_IS_GOOD (state))
            return 1;

        if (state == PA_CONTEXT_READY && stream == nullptr)
        {
            const pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, 48000, 2 };
            stream = pa_stream_new (context, "corked", &spec, nullptr);

            if (stream == nullptr || pa_stream_connect_playback (stream, nullptr, nullptr, PA_STREAM_START_CORKED, nullptr, nullptr) < 0)
                return 1;

            std::puts ("corked");
            std::fflush (stdout);
        }
    }
}
