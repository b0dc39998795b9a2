// libFuzzer target for the curve-file reader: any bytes at either depth must give a curve or a
// reason, never a crash, a hang or an allocation out of proportion to their length; and a curve
// that was read must write out as a file that reads back with the same analysis data.

#include "library/CurveFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

/** Extra chunks that a write keeps: those whose tag has four characters (a zero byte ends it). */
size_t keptExtraChunks (const zizivedi::ReferenceCurve& c)
{
    return (size_t) std::count_if (c.extraChunks.begin(), c.extraChunks.end(), [] (const auto& e) { return e.tag.length() == 4; });
}

bool sameData (const zizivedi::ReferenceCurve& a, const zizivedi::ReferenceCurve& b)
{
    const auto sameSeries = [] (const std::vector<float>& x, const std::vector<float>& y)
    { return x.size() == y.size() && (x.empty() || std::memcmp (x.data(), y.data(), x.size() * sizeof (float)) == 0); };

    return a.windowBins == b.windowBins && sameSeries (a.windowLoudness, b.windowLoudness)
           && sameSeries (a.blocks.momentary, b.blocks.momentary) && sameSeries (a.blocks.leftRightMean, b.blocks.leftRightMean)
           && a.timeSeries.truePeak.size() == b.timeSeries.truePeak.size() && a.regions.size() == b.regions.size()
           && keptExtraChunks (a) == b.extraChunks.size() && std::memcmp (a.curves.data(), b.curves.data(), sizeof (a.curves)) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    for (const auto depth : { zizivedi::CurveFile::summaryDepth, zizivedi::CurveFile::fullDepth })
    {
        juce::String error;
        const auto curve = zizivedi::CurveFile::read (data, size, depth, &error);

        if (! curve.has_value())
        {
            require (error.isNotEmpty());
            continue;
        }

        const auto bytes = zizivedi::CurveFile::write (*curve);
        const auto again = zizivedi::CurveFile::read (bytes.getData(), bytes.getSize(), zizivedi::CurveFile::fullDepth);
        require (again.has_value());
        require (sameData (*curve, *again));
    }

    return 0;
}
