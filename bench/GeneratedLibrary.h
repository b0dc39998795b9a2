#pragma once

// Libraries of curve files that the library benchmarks generate.

#include "library/ReferenceCurve.h"

#include <juce_core/juce_core.h>

namespace zizivedi::bench
{

/** A curve of a three-minute track named "Track <index>", as large as the analysis makes it. */
ReferenceCurve makeTrackCurve (int index);

/** Writes a curve file as CurveFile::save does but without waiting for the disk, so that a
    benchmark makes thousands of them in seconds. */
void writeCurveFile (const ReferenceCurve& curve, const juce::File& file);

/** A library of n such curve files in 300 folders under a temporary folder, made once per
    process and deleted at exit. */
const juce::File& generatedLibrary (int n);

/** The settings of a sandboxed home name the folder as the library. */
void useLibraryFolder (const juce::File& folder);

} // namespace zizivedi::bench
