#pragma once

#include "analysis/LoudnessConstants.h"

#include <cstdint>

namespace zizivedi
{

/** A fixed histogram of loudness gating blocks with running sums.

    Blocks are binned by loudness in steps of 0.005 LU from -70 LUFS: bin k (0 <= k < 16000) holds
    blocks in [-70 + 0.005 k, -70 + 0.005 (k + 1)), the top bin also everything louder. Counts and
    summed mean squares live in two Fenwick trees (bin k at position k + 1), so gated integrated
    loudness and loudness range cost the same few dozen steps however long a measurement runs, and
    the memory never grows.

    The constructor allocates (2 x 16001 eight-byte entries); everything else allocates nothing.
    One thread at a time; not copyable. */
class GatingHistogram
{
public:
    static constexpr int numBins = 16000;
    static constexpr double floorLufs = loudness::absoluteGateLufs; ///< blocks at or below it are ignored
    static constexpr double binWidthLu = 0.005;

    /** Allocates both trees, zeroed. Throws std::bad_alloc like operator new. */
    GatingHistogram();
    ~GatingHistogram();

    GatingHistogram (const GatingHistogram&) = delete;
    GatingHistogram& operator= (const GatingHistogram&) = delete;

    /** Adds one block by its mean square (sum over channels of the K-weighted mean squares).
        Blocks that are not above 0, NaN, +infinity or at or below -70 LUFS are ignored. */
    void add (double meanSquare) noexcept;

    /** Empties the histogram. */
    void clear() noexcept;

    /** Gated loudness in LUFS of the blocks at or above the relative threshold (the mean loudness of
        all blocks plus gateLu, -10 for integrated loudness); -inf when no block passes. */
    double integratedLoudness (double gateLu) const noexcept;

    /** Loudness range in LU: the loudness at the fraction high minus that at the fraction low of the
        blocks at or above the relative threshold (-20, 0.10 and 0.95 for the loudness range), each
        taken as its bin centre. 0 when no block passes. */
    double loudnessRange (double gateLu, double low, double high) const noexcept;

    /** Number of blocks added that passed the absolute gate. */
    std::uint64_t count() const noexcept { return blockCount; }

    /** Sum of the mean squares of those blocks. */
    double total() const noexcept { return totalPower; }

    /** Sum of the counts of bins 0 ... position - 1 (0 for position < 1). */
    std::uint64_t prefixCount (int position) const noexcept;

    /** Sum of the mean squares of bins 0 ... position - 1 (0 for position < 1). */
    double prefixPower (int position) const noexcept;

    /** The bin that holds the block of the given 0-based rank in bin order, at most numBins - 1. */
    int findBin (std::uint64_t rank) const noexcept;

    /** The Fenwick position from which on the bins' centres are at or above the loudness in
        LUFS; bins below it lie under the threshold. At most numBins - 1: the open-ended top bin
        always counts as at or above. */
    static int thresholdPosition (double loudness) noexcept;

    /** gateLu plus the loudness of all blocks in LUFS; -inf when there are none. */
    double relativeThreshold (double gateLu) const noexcept;

    /** The loudness in LUFS a bin stands for: its centre. */
    static double binCentre (int bin) noexcept { return floorLufs + binWidthLu * (bin + 0.5); }

private:
    static constexpr int treeSize = numBins + 1;
    static constexpr int topStep = 8192; // largest power of two not above numBins: first step of the rank search

    std::uint64_t* counts = nullptr; // Fenwick tree of block counts, position 0 unused
    double* powers = nullptr;        // Fenwick tree of summed mean squares
    std::uint64_t blockCount = 0;
    double totalPower = 0.0;
};

} // namespace zizivedi
