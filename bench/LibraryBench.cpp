#include "bench/GeneratedLibrary.h"
#include "library/CurveFile.h"
#include "library/Library.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using zizivedi::CurveFile;
using zizivedi::Library;
using zizivedi::ReferenceCurve;

constexpr int folderCount = 20;
/** A temporary library folder, deleted with everything in it at exit. */
struct BenchLibrary
{
    explicit BenchLibrary (int n)
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zizivedi-bench-", "", false))
    {
        for (int i = 0; i < n; ++i)
        {
            const auto file =
                root.getChildFile ("Set " + juce::String (i % folderCount)).getChildFile ("Track " + juce::String (i) + ".zarudor");
            file.getParentDirectory().createDirectory();
            CurveFile::save (zizivedi::bench::makeTrackCurve (i), file);
        }
    }

    ~BenchLibrary() { root.deleteRecursively(); }

    juce::File root;
};

/** Overwrites every curve file in place and puts its time back: same inode, size and time, so
    only a scan that reads the bytes can tell. */
void scribbleAll (const juce::File& root)
{
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*.zarudor"))
    {
        const auto path = entry.getFile().getFullPathName();
        struct stat info
        {
        };
        ::stat (path.toRawUTF8(), &info);
        const std::vector<char> garbage ((size_t) info.st_size, 'x');
        const auto fd = ::open (path.toRawUTF8(), O_WRONLY);
        [[maybe_unused]] const auto written = ::write (fd, garbage.data(), garbage.size());
        ::close (fd);
        const struct timespec times[2] = { info.st_mtim, info.st_mtim };
        ::utimensat (AT_FDCWD, path.toRawUTF8(), times, 0);
    }
}

/** A library of n readable curve files, made once per process. */
const juce::File& libraryOf (int n)
{
    static std::map<int, std::unique_ptr<BenchLibrary>> made;
    auto& library = made[n];

    if (library == nullptr)
        library = std::make_unique<BenchLibrary> (n);

    return library->root;
}

/** A scanned Library of n files whose bytes were then overwritten with garbage, made once. */
Library& scannedThenScribbled (int n)
{
    static std::map<int, std::pair<std::unique_ptr<BenchLibrary>, std::unique_ptr<Library>>> made;
    auto& [folder, library] = made[n];

    if (library == nullptr)
    {
        folder = std::make_unique<BenchLibrary> (n);
        library = std::make_unique<Library> (folder->root);
        library->rescan();
        scribbleAll (folder->root);
    }

    return *library;
}

// The 2-second poll of an unchanged library: list the tree, stamp each file, reuse the cache.
static void BM_LibraryRescanUnchanged (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    // The files hold garbage that a read would fail to parse: entries that stay listed prove
    // that the rescans read no file.
    auto& library = scannedThenScribbled (n);

    bool changed = false;

    for (auto _ : state)
        changed |= library.rescan();

    if (changed || (int) library.entries.size() != n)
        state.SkipWithError ("an unchanged rescan read or lost files");

    state.counters["entries"] = (double) library.entries.size();
    state.counters["files/s"] = benchmark::Counter ((double) n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_LibraryRescanUnchanged)->Arg (1000)->Unit (benchmark::kMillisecond);

// First scan of a library whose files are all new: every summary is read and parsed.
static void BM_LibraryRescanNew (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const auto& root = libraryOf (n);
    size_t entries = 0;

    for (auto _ : state)
    {
        Library library (root);
        library.rescan();
        entries = library.entries.size();
    }

    if ((int) entries != n)
        state.SkipWithError ("files were not listed");

    state.counters["entries"] = (double) entries;
    state.counters["files/s"] = benchmark::Counter ((double) n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_LibraryRescanNew)->Arg (1000)->Unit (benchmark::kMillisecond);

// Baseline: only listing the tree with JUCE's recursive iterator (no stamps, no cache, no parse).
static void BM_LibraryBaselineListTree (benchmark::State& state)
{
    const auto& root = libraryOf ((int) state.range (0));

    for (auto _ : state)
    {
        int count = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
            count += entry.isDirectory() ? 0 : 1;

        benchmark::DoNotOptimize (count);
    }
}
BENCHMARK (BM_LibraryBaselineListTree)->Arg (1000)->Unit (benchmark::kMillisecond);

// Baseline: only reading every curve file's bytes into memory (what a summary read starts with).
static void BM_LibraryBaselineReadAllFiles (benchmark::State& state)
{
    const auto& root = libraryOf ((int) state.range (0));
    juce::int64 bytes = 0;

    for (auto _ : state)
    {
        bytes = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*.zarudor"))
        {
            juce::MemoryBlock data;
            entry.getFile().loadFileAsData (data);
            bytes += (juce::int64) data.getSize();
        }
    }

    state.counters["MB"] = (double) bytes / 1.0e6;
}
BENCHMARK (BM_LibraryBaselineReadAllFiles)->Arg (1000)->Unit (benchmark::kMillisecond);

// An edit (a colour change) in a library folder that also holds a music collection: 100
// references and, beside them, range(0) folders of ten audio files each. The edit ends with a
// rescan of the whole tree on the caller's thread.
static void BM_LibraryEditBesideAMusicCollection (benchmark::State& state)
{
    static std::map<int, std::pair<std::unique_ptr<BenchLibrary>, std::unique_ptr<Library>>> made;
    auto& [folder, library] = made[(int) state.range (0)];

    if (library == nullptr)
    {
        folder = std::make_unique<BenchLibrary> (100);

        for (int f = 0; f < (int) state.range (0); ++f)
        {
            const auto album = folder->root.getChildFile ("Music").getChildFile ("Album " + juce::String (f));
            album.createDirectory();

            for (int t = 0; t < 10; ++t)
                album.getChildFile (juce::String (t + 1).paddedLeft ('0', 2) + " Song.flac").create();
        }

        library = std::make_unique<Library> (folder->root);
        library->rescan();
    }

    const auto id = library->entries.front().id;
    auto flip = false;

    for (auto _ : state)
    {
        flip = ! flip;

        if (! library->setColour (id, flip ? "#112233" : "#445566"))
            state.SkipWithError ("the colour was not set");
    }

    state.counters["files"] = (double) (100 + 10 * state.range (0));
}
BENCHMARK (BM_LibraryEditBesideAMusicCollection)->Arg (100)->Arg (2000)->Unit (benchmark::kMillisecond);

} // namespace
