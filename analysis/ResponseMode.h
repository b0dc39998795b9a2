#pragma once

#include <cstdint>

namespace zizivedi
{

/** The tonal view's time window, as SpectralWindows measures it. The numbers are the stored ones
    (session state, display defaults) and the published snapshot's. */
enum class ResponseMode : int32_t
{
    fast = 0,       ///< smoothed over the last 1 s
    medium = 1,     ///< smoothed over the last 3 s
    slow = 2,       ///< smoothed over the last 10 s
    playthrough = 3 ///< every gated window since the track started
};

} // namespace zizivedi
