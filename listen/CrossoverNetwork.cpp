/*
 * Tunes the sections that split() runs, redoing only crossovers whose frequency changed or whose
 * designed flag setSampleRate() cleared.
 */
#include "listen/CrossoverNetwork.h"

#include <algorithm>

namespace zizivedi
{

void CrossoverNetwork::design (const std::array<float, maxCrossovers>& newFrequencies, int c) noexcept
{
    count = std::clamp (c, 0, maxCrossovers);

    for (int i = 0; i < count; ++i)
    {
        const auto f = newFrequencies[(size_t) i];

        if (designed[(size_t) i] && frequencies[(size_t) i] == f)
            continue; // already tuned: a glide moves one crossover at a time

        frequencies[(size_t) i] = f;
        designed[(size_t) i] = true;
        const auto coefficients = SvfSection::Coefficients::forFrequency (f, sampleRate);

        for (int s = 3 * i; s < 3 * i + 3; ++s)
            sections[(size_t) s].design (coefficients);

        // Retunes this crossover's all-pass in each lower band: for i = 2, sections 15 + 0 + 2 =
        // 17 and 15 + 5 + 2 = 22.
        for (int m = 0; m < i; ++m)
            sections[(size_t) allPassIndex (m, i)].design (coefficients);
    }
}

void CrossoverNetwork::clear() noexcept
{
    for (auto& section : sections)
        section.reset();
}

} // namespace zizivedi
