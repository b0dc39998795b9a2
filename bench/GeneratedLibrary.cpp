/*
 * Builds synthetic curve libraries on disk for benchmarks to scan. The first request for a given
 * size fills one curve per track with constant series, serialises it and writes it into a set
 * folder; later requests get the same folder from a process-wide cache. Pointing the settings at
 * that folder is a separate step.
 */
#include "bench/GeneratedLibrary.h"

#include "library/CurveFile.h"
#include "library/Settings.h"

#include <map>
#include <memory>

namespace zizivedi::bench
{

namespace
{
constexpr int manyFolders = 300;
constexpr double trackSeconds = 180.0;
} // namespace

ReferenceCurve makeTrackCurve (int index)
{
    ReferenceCurve curve;
    curve.id = juce::Uuid().toDashedString();
    curve.name = "Track " + juce::String (index);
    curve.colour = "#7D86FF";
    curve.durationSeconds = trackSeconds;
    curve.analysisVersion = 2;
    // Runs from -9.0 down to -13.9 and repeats every 50 tracks.
    curve.integrated = -9.0 - (index % 50) * 0.1;
    curve.created = "2024-05-01T10:00:00.000+02:00";

    // The cast binds before the subtraction: 180.0 becomes 180, giving 178 windows.
    const auto windows = (size_t) trackSeconds - 2;
    const auto blocks = (size_t) (trackSeconds * ReferenceCurve::blocksPerSecond);
    curve.windowLoudness.assign (windows, -9.0f);
    curve.windowBins.assign (windows, {});

    for (auto* series : { &curve.blocks.momentary, &curve.blocks.shortTerm, &curve.blocks.truePeak, &curve.blocks.samplePeak,
                          &curve.blocks.leftMeanSquare, &curve.blocks.rightMeanSquare, &curve.blocks.leftRightMean,
                          &curve.timeSeries.momentary, &curve.timeSeries.shortTerm, &curve.timeSeries.truePeak })
        series->assign (blocks, -10.0f);

    curve.rebuildCurves (curve.absoluteGate, curve.relativeGate);
    return curve;
}

void writeCurveFile (const ReferenceCurve& curve, const juce::File& file)
{
    const auto data = CurveFile::write (curve);
    file.replaceWithData (data.getData(), data.getSize());
}

const juce::File& generatedLibrary (int n)
{
    struct Made
    {
        explicit Made (int count)
            : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zizivedi-bench-", "", false))
        {
            for (int i = 0; i < count; ++i)
            {
                // With 1000 files, sets 0 to 99 get four tracks and the other 200 get three.
                const auto file =
                    root.getChildFile ("Set " + juce::String (i % manyFolders)).getChildFile ("Track " + juce::String (i) + ".zarudor");
                file.getParentDirectory().createDirectory();
                writeCurveFile (makeTrackCurve (i), file);
            }
        }

        ~Made() { root.deleteRecursively(); }

        juce::File root;
    };

    // Static, so the destructors delete the folders at exit and returned references stay valid
    // until then.
    static std::map<int, std::unique_ptr<Made>> made;
    auto& library = made[n];

    if (library == nullptr)
        library = std::make_unique<Made> (n);

    return library->root;
}

void useLibraryFolder (const juce::File& folder)
{
    // Starts from default settings, not the stored ones, so the sandbox must already be in place.
    Settings settings;
    settings.libraryFolder = folder;
    settings.save();
}

} // namespace zizivedi::bench
