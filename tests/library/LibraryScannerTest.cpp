#include "library/LibraryScanner.h"
#include "library/Library.h"
#include "support/LibraryServiceFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zizivedi::test
{
namespace
{

juce::StringArray idsOf (const std::vector<Library::Entry>& entries)
{
    juce::StringArray ids;

    for (const auto& e : entries)
        ids.add (e.id);

    return ids;
}

} // namespace

// Taking a changed walk's result gives its holder the index it replaced, whole, so that it can be
// freed elsewhere; the library's own index is the walk's.
TEST (LibraryScanner, AnAdoptedResultHoldsTheIndexItReplaced)
{
    const TempFolder temp;
    Library library (temp / "Library");
    writeStoredCurve (library.root.getChildFile ("One.zarudor"), makeStoredCurve ("one", "One"));
    library.rescan();
    const auto oldSignature = library.scanSignature();

    writeStoredCurve (library.root.getChildFile ("Live/Two.zarudor"), makeStoredCurve ("two", "Two"));
    auto result = Library::scan (library.scanRequest());
    ASSERT_TRUE (result.has_value());
    ASSERT_TRUE (result->changed && result->complete);

    ASSERT_TRUE (library.adopt (std::move (*result)));
    EXPECT_EQ (idsOf (library.entries), juce::StringArray ({ "one", "two" }));
    EXPECT_EQ (library.folders, juce::StringArray ({ "Live" }));
    EXPECT_NE (library.scanSignature(), oldSignature);

    EXPECT_EQ (idsOf (result->entries), juce::StringArray ({ "one" })) << "the old entries came back";
    EXPECT_TRUE (result->folders.isEmpty());
    EXPECT_EQ (result->signature, oldSignature);
    EXPECT_NE (result->cache, nullptr);
    EXPECT_FALSE (library.adopt (std::move (*result))) << "a result is taken once";
}

// What the owner hands back is freed on the scanning thread, never on the owner's.
TEST (LibraryScanner, ADisposedIndexIsFreedOnTheScanningThread)
{
    using Cache = std::remove_const_t<decltype (Library::ScanResult::cache)::element_type>;
    std::atomic<bool> freed { false };
    std::thread::id freedOn;

    LibraryScanner scanner ([] {});
    Library::ScanResult old;
    old.complete = true;
    old.cache = std::shared_ptr<const Cache> (new Cache(),
                                              [&] (const Cache* cache)
                                              {
                                                  freedOn = std::this_thread::get_id();
                                                  delete cache;
                                                  freed = true;
                                              });
    old.entries.resize (3);
    scanner.dispose (std::move (old));

    for (int waited = 0; ! freed && waited < 5000; waited += 5)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    ASSERT_TRUE (freed);
    EXPECT_NE (freedOn, std::this_thread::get_id());
}

// A walk that took long is followed by a rest four times as long before the poll starts another:
// a huge folder is not walked back to back. The walk here takes one second of a fake clock.
TEST (LibraryScanner, RestsAfterAWalkForFourTimesItsLength)
{
    const TempFolder temp;
    Library library (temp / "Library");
    writeStoredCurve (library.root.getChildFile ("One.zarudor"), makeStoredCurve ("one", "One"));

    std::atomic<double> now { 0.0 };
    const auto owner = std::this_thread::get_id();
    LibraryScanner scanner ([] {},
                            [&]
                            {
                                if (std::this_thread::get_id() != owner)
                                    now.store (now.load() + 1000.0); // at the walk's start and end
                                return now.load();
                            });
    EXPECT_TRUE (scanner.isRested()) << "nothing walked yet";

    scanner.request (library.scanRequest());
    ASSERT_TRUE (scanner.waitUntilIdle (10000));
    EXPECT_EQ (now.load(), 2000.0);
    EXPECT_TRUE (scanner.isIdle());

    for (const auto& [at, rested] : { std::pair { 2000.0, false }, { 5999.0, false }, { 6000.0, true }, { 60000.0, true } })
    {
        now = at;
        EXPECT_EQ (scanner.isRested(), rested) << "at " << at;
    }
}

} // namespace zizivedi::test
