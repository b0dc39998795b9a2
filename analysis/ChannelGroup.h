#pragma once

#include <cstdint>

namespace zizivedi
{

/** The channel group a spectral view shows. The numbers are the stored ones and the group's
    index in every three-group record (FFT frames, windows, curves, snapshots). */
enum class ChannelGroup : int32_t
{
    stereo = 0, ///< power of the left channel plus power of the right
    mid = 1,    ///< power of (L + R) / 2
    side = 2    ///< power of (L - R) / 2
};

} // namespace zizivedi
