/*
 * Peels bands off each channel from the lowest crossover upwards, handing what is left to the next
 * one. design() and split() address the sections by the same indices, so a change of layout must
 * be made in both.
 */
#include "plugin/CrossoverNetwork.h"

#include <algorithm>

namespace zizivedi
{

void CrossoverNetwork::design (const std::array<float, maxCrossovers>& newFrequencies, int c) noexcept
{
    count = std::clamp (c, 0, maxCrossovers);

    for (int i = 0; i < count; ++i)
    {
        const auto f = newFrequencies[(size_t) i];
        frequencies[(size_t) i] = f;

        for (int s = 3 * i; s < 3 * i + 3; ++s)
            sections[(size_t) s].design (f, sampleRate);

        // For i = 2 these are sections 17 and 22, the all-passes of bands 0 and 1.
        for (int m = 0; m < i; ++m)
            sections[(size_t) allPassIndex (m, i)].design (f, sampleRate);
    }
}

void CrossoverNetwork::clear() noexcept
{
    for (auto& section : sections)
        section.reset();
}

void CrossoverNetwork::split (float xLeft, float xRight, float* bandLeft, float* bandRight) noexcept
{
    splitChannel (0, xLeft, bandLeft);
    splitChannel (1, xRight, bandRight);
}

void CrossoverNetwork::splitChannel (int channel, float x, float* band) noexcept
{
    float rest = x;

    for (int i = 0; i < count; ++i)
    {
        const auto first = sections[(size_t) (3 * i)].process (channel, rest);
        float b = sections[(size_t) (3 * i + 1)].process (channel, first.lowPass).lowPass;
        rest = sections[(size_t) (3 * i + 2)].process (channel, first.highPass).highPass;

        // With three crossovers band 0 passes the all-passes of crossovers 1 and 2, band 1 that of
        // 2, band 2 none.
        for (int j = i + 1; j < count; ++j)
            b = sections[(size_t) allPassIndex (i, j)].process (channel, b).allPass;

        band[i] = b;
    }

    band[count] = rest;
}

} // namespace zizivedi
