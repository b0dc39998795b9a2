/*
 * Sorts gating blocks into loudness bins and answers gated-mean and rank queries from two parallel
 * prefix-sum trees. A block enters through add, which updates both trees and the two plain totals
 * together; the queries rely on all four agreeing. Both gated results take the same path: a
 * threshold from the overall mean, the tree position it maps to, the count below that position,
 * and then either the remaining power or two rank searches.
 */
#include "analysis/GatingHistogram.h"

#include "analysis/LoudnessConstants.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace zizivedi
{

namespace
{
constexpr std::align_val_t treeAlignment { 32 };

template <typename T>
T* allocateTree (int size)
{
    // All-zero bytes mean 0 for both element types used here, so memset yields empty trees. The
    // aligned new has to be paired with the aligned delete in freeTree.
    auto* tree = static_cast<T*> (::operator new[] (sizeof (T) * (size_t) size, treeAlignment));
    std::memset (tree, 0, sizeof (T) * (size_t) size);
    return tree;
}

template <typename T>
void freeTree (T* tree) noexcept
{
    if (tree != nullptr)
        ::operator delete[] (tree, treeAlignment);
}

// A fraction of the ranked blocks, kept within 0 ... 1 (NaN counts as 0).
double unitFraction (double fraction) noexcept
{
    return fraction > 0.0 ? (fraction < 1.0 ? fraction : 1.0) : 0.0;
}
} // namespace

GatingHistogram::GatingHistogram()
{
    counts = allocateTree<std::uint64_t> (treeSize);

    try
    {
        powers = allocateTree<double> (treeSize);
    }
    catch (...)
    {
        // The destructor does not run when the constructor throws, so the first tree is released
        // here.
        freeTree (counts);
        throw;
    }
}

GatingHistogram::~GatingHistogram()
{
    freeTree (counts);
    freeTree (powers);
}

void GatingHistogram::add (double meanSquare) noexcept
{
    // The negated comparison also rejects NaN.
    if (! (meanSquare > 0.0) || meanSquare == std::numeric_limits<double>::infinity())
        return;

    const auto level = 10.0 * std::log10 (meanSquare) + loudness::offset;

    if (level <= floorLufs)
        return;

    const auto scaled = (level - floorLufs) / binWidthLu;
    const auto bin = scaled >= (double) (numBins - 1) ? numBins - 1 : (int) scaled;

    // Adding the lowest set bit visits the nodes that cover this bin: position 5 updates 5, 6, 8,
    // 16 and so on.
    for (auto p = bin + 1; p <= numBins; p += p & -p)
    {
        counts[p] += 1;
        powers[p] += meanSquare;
    }

    blockCount += 1;
    totalPower += meanSquare;
}

void GatingHistogram::clear() noexcept
{
    std::memset (counts, 0, sizeof (std::uint64_t) * (size_t) treeSize);
    std::memset (powers, 0, sizeof (double) * (size_t) treeSize);
    blockCount = 0;
    totalPower = 0.0;
}

std::uint64_t GatingHistogram::prefixCount (int position) const noexcept
{
    std::uint64_t sum = 0;

    // Dropping the lowest set bit walks disjoint ranges: position 7 reads nodes 7, 6 and 4.
    for (auto p = position < numBins ? position : numBins; p > 0; p -= p & -p)
        sum += counts[p];

    return sum;
}

double GatingHistogram::prefixPower (int position) const noexcept
{
    double sum = 0.0;

    for (auto p = position < numBins ? position : numBins; p > 0; p -= p & -p)
        sum += powers[p];

    return sum;
}

int GatingHistogram::findBin (std::uint64_t rank) const noexcept
{
    int position = 0;

    // Finds the largest position whose prefix count is at most rank. With 2, 0 and 3 blocks in
    // bins 0 to 2, rank 2 steps to position 2, leaving rank 0, and stops there: bin 2, past the
    // empty bin.
    for (auto step = topStep; step >= 1; step >>= 1)
    {
        if (position + step <= numBins && counts[position + step] <= rank)
        {
            position += step;
            rank -= counts[position];
        }
    }

    return position < numBins - 1 ? position : numBins - 1;
}

int GatingHistogram::thresholdPosition (double loudness) noexcept
{
    // Rounds to the first bin whose centre reaches the threshold: -69.99 LUFS gives ceil (2 - 0.5)
    // = 2, the bin centred on -69.9875.
    const auto position = std::ceil ((loudness - floorLufs) / binWidthLu - 0.5);

    if (! (position > 0.0)) // also NaN and -inf
        return 0;

    // The top bin is open-ended: its blocks may be far louder than its centre, so it is never
    // split off as lying below a threshold (a steady +25 LUFS block would otherwise gate itself out).
    return position >= (double) (numBins - 1) ? numBins - 1 : (int) position;
}

double GatingHistogram::relativeThreshold (double gateLu) const noexcept
{
    if (blockCount == 0)
        return -std::numeric_limits<double>::infinity();

    return gateLu + loudness::fromMeanSquare (totalPower / (double) blockCount);
}

double GatingHistogram::integratedLoudness (double gateLu) const noexcept
{
    constexpr auto minusInfinity = -std::numeric_limits<double>::infinity();

    if (blockCount == 0)
        return minusInfinity;

    const auto position = thresholdPosition (relativeThreshold (gateLu));
    const auto below = prefixCount (position);

    if (below >= blockCount)
        return minusInfinity;

    const auto meanSquare = (totalPower - prefixPower (position)) / (double) (blockCount - below);
    return loudness::fromMeanSquare (meanSquare);
}

double GatingHistogram::loudnessRange (double gateLu, double low, double high) const noexcept
{
    if (blockCount == 0)
        return 0.0;

    const auto position = thresholdPosition (relativeThreshold (gateLu));
    const auto below = prefixCount (position);

    if (below >= blockCount)
        return 0.0;

    // Ranks run from 0 to the passing count less 1, so a fraction of 1 still names a real block.
    // With 21 passing blocks, 0.10 and 0.95 give ranks 2 and 19 above the gate.
    const auto above = (double) (blockCount - below - 1);
    const auto rankHigh = below + (std::uint64_t) (unitFraction (high) * above);
    const auto rankLow = below + (std::uint64_t) (unitFraction (low) * above);

    return binCentre (findBin (rankHigh)) - binCentre (findBin (rankLow));
}

} // namespace zizivedi
