#pragma once

#include "analysis/MeterReadings.h"
#include "analysis/SpectrumWorker.h"
#include "library/CompareState.h"
#include "library/ReferenceCurve.h"

#include <memory>

namespace zizivedi
{

/** The example data the compare-view tour shows while the library holds no reference. Each is
    built once, on first use, and shared by every view in the process until it ends; every
    random draw comes from seeded generators, so the data are the same on every run.
    [message thread] */

/** "The Best Track": 210 s, 208 analysis windows, 2100 blocks and one region "Chorus"
    (62 s to 92 s, looping), with its curves rebuilt at the gates −70 LUFS and −10 LU. */
std::shared_ptr<const ReferenceCurve> tourExampleCurve();

/** A mix frame near the example curve's medians: more low end, less presence. */
const SpectrumSnapshot& tourExampleSpectrum();

/** Fixed meter readings of a loud, wide master. */
void tourExampleMeters (MeterReadings& out);

/** B ready at 74 s while the host plays, matched by −1.2 dB. */
ListenState tourExampleListenState();

/** One moving vectorscope cloud of 768 points drawn from a generator seeded with seed. */
void tourExampleScope (int seed, ScopeSnapshot& out);

/** A spectrum frame with every field zero: nothing measured. */
SpectrumSnapshot zeroSpectrum();

} // namespace zizivedi
