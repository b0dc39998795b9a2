/*
 * Runs a ListenController against a recording player and compares the exact list of commands it
 * receives. The controller reads the selected reference and the View through callbacks into
 * Listening, so a test changes those or calls the controller, lets the message loop run for the
 * polls, and then looks at the commands, the View and the published loudness and peaks. References
 * are analysed from generated audio by a LibraryService shared by the suite and cached by name;
 * two tests write stored curves instead. Regions set on a reference stay in that service from one
 * case to the next.
 */
#include "listen/ListenController.h"

#include "support/LibraryServiceFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace zizivedi
{
namespace
{

using test::runLoopFor;
using test::runLoopUntil;
using Region = ReferenceCurve::Region;

constexpr int analysisTimeoutMs = 180000;
constexpr int pollWaitMs = 3000; // several polls: the controller runs at 4 Hz

//==================================================================================================
/** What the controller told the player. */
struct Command
{
    enum Kind
    {
        load,
        stop,
        playFrom,
        setRegion
    };

    // Only load fills the path, and stop carries a default request. The expected lists must build
    // their commands the same way, because the comparison covers path and request for every kind.
    Kind kind;
    juce::String path;
    PlayRequest request;
};

bool operator== (const Command& a, const Command& b)
{
    // Times are compared exactly. That works because the expected numbers, such as 30, 45 or 95,
    // are whole seconds passed through unchanged, or the curve's own duration.
    return a.kind == b.kind && a.path == b.path && a.request.position == b.request.position
           && a.request.regionStart == b.request.regionStart && a.request.regionEnd == b.request.regionEnd
           && a.request.loop == b.request.loop;
}

std::ostream& operator<< (std::ostream& os, const Command& c)
{
    // Indexed by kind, so the names must keep the order of Command::Kind.
    const char* names[] = { "load", "stop", "playFrom", "setRegion" };
    os << names[c.kind];

    if (c.kind == Command::load)
        os << " " << c.path;

    if (c.kind != Command::stop)
        os << " {" << c.request.position << ", " << c.request.regionStart << ", " << c.request.regionEnd << ", "
           << (c.request.loop ? "loop" : "once") << "}";

    return os;
}

// An end of -1 stands for no end: request (30, 30) plays from 30 s on, while request (30, 30, 45,
// true) loops the span from 30 to 45 s.
PlayRequest request (double position, double start = 0.0, double end = -1.0, bool loop = false)
{
    return { position, start, end, loop };
}

/** Records the commands; its state follows as the real player's would: missing for a path that
    names no file. */
class RecordingPlayer final : public PlayerControl
{
public:
    void load (const juce::String& path, const PlayRequest& r) override
    {
        commands.push_back ({ Command::load, path, r });
        // The absolute path is tested first, so no juce::File is made from an empty or relative
        // one. playFrom and setRegion leave the state alone: after a load of an absent file it
        // stays missing until another load or a stop.
        state = juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile() ? ready : missing;
    }

    void stop() override
    {
        commands.push_back ({ Command::stop, {}, {} });
        state = stopped;
    }

    void playFrom (const PlayRequest& r) override { commands.push_back ({ Command::playFrom, {}, r }); }
    void setRegion (const PlayRequest& r) override { commands.push_back ({ Command::setRegion, {}, r }); }
    std::int32_t getState() const override { return state; }

    std::vector<Command> commands;
    std::int32_t state = stopped;
};

/** A controller on the shared service with a recording player, and the selection it reads. */
struct Listening
{
    // The callbacks capture this, so a Listening must stay where it was built; the controller of a
    // copy would read the first object's selection.
    explicit Listening (LibraryService& service)
        : controller (service, player, { [this] { return referenceId; }, [this] { return view; }, [this] (const View& v) { view = v; } })
    {
    }

    /** Selects a reference and runs the loop until the controller has told the player something. */
    void select (const juce::String& id)
    {
        const auto seen = player.commands.size();
        referenceId = id;
        EXPECT_TRUE (waitForCommands (seen + 1)) << "nothing happened after selecting " << id;
    }

    bool waitForCommands (size_t count)
    {
        return runLoopUntil ([&] { return player.commands.size() >= count; }, pollWaitMs);
    }

    /** Runs the loop for a few polls, so anything due has happened. */
    void settle() { runLoopFor (400); }

    // Declared before the controller, these three are built before it and destroyed after it, so
    // its player and callbacks stay valid for its whole life.
    RecordingPlayer player;
    juce::String referenceId;
    View view;
    ListenController controller;
};

//==================================================================================================
/** One library for the suite: references analysed from generated audio by the service's jobs. */
class ListenControllerTest : public ::testing::Test
{
protected:
    // The sandbox is made before the service and destroyed after it, since the service is given no
    // folders and works in those the sandbox sets up.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE (test::haveProgram ("ffmpeg"));
        box = std::make_unique<test::ServiceSandbox>();
        service = std::make_unique<LibraryService>();
    }

    static void TearDownTestSuite()
    {
        ids.clear();
        service.reset();
        box.reset();
    }

    static juce::File audio (const juce::String& name) { return box->folders.root().getChildFile ("audio").getChildFile (name); }

    // Generates a sound file from an ffmpeg source expression, analyses it and waits until it is
    // in the library. Returns the new reference's id, or an empty string if the job disappeared.
    static juce::String analyse (const juce::String& name, const juce::String& source, double seconds, const juce::String& captureApp = {})
    {
        const auto file = audio (name);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (test::makeAudioFile (file, source, seconds, 48000, 2)) << name;

        const auto job = service->startAnalysis (file);
        LibraryService::Commit commit;
        commit.title = file.getFileNameWithoutExtension();
        commit.captureApp = captureApp;
        // The commit is requested without waiting for the analysis to finish; the loop below waits
        // for both.
        service->requestCommit (job, commit);

        std::optional<LibraryService::JobInfo> info;
        runLoopUntil (
            [&]
            {
                // Three outcomes end the wait: a commit, an error, or a job that is no longer
                // known. The last leaves info empty, so the lines below test it before they use
                // it.
                info = service->jobInfo (job);
                return ! info || info->committed || info->error.isNotEmpty();
            },
            analysisTimeoutMs);
        EXPECT_TRUE (info && info->committed) << name << ": " << (info ? info->error : juce::String ("gone"));
        return info ? info->referenceId : juce::String();
    }

    static void setRegionsOfLong (const std::vector<Region>& regions) { ASSERT_TRUE (service->setRegions (longId(), regions)); }

    // The references, each analysed on first use: ctest runs every test in a process of its own.
    static juce::String reference (const juce::String& name)
    {
        if (ids.count (name) == 0)
        {
            // A 1 kHz sine on both channels, at -20 dBFS for 15 s and then at -10 dBFS for 15 s.
            const juce::String steps ("if(lt(t\\,15)\\,0.1\\,0.316227766)*sin(2*PI*1000*t)");

            // Long lasts 240 s, so that 95 s falls inside it and 300 s beyond it. Captured is the
            // one that names a capture app, and a test relies on its having no audio file.
            if (name == "Long")
                ids[name] = analyse ("Long.wav", "anoisesrc=color=pink:amplitude=0.25:seed=3", 240.0);
            else if (name == "Other")
                ids[name] = analyse ("Other.wav", "anoisesrc=color=brown:amplitude=0.3:seed=5", 20.0);
            else if (name == "Steps")
                ids[name] = analyse ("Steps.wav", "aevalsrc=exprs='" + steps + "|" + steps + "'", 30.0);
            else if (name == "Moving")
                ids[name] = analyse ("Moving.wav", "anoisesrc=color=pink:amplitude=0.2:seed=9", 12.0);
            else if (name == "Captured")
                ids[name] = analyse ("Captured.wav", "anoisesrc=color=white:amplitude=0.1:seed=1", 12.0, "Recorder");
        }

        return ids[name];
    }

    static juce::String longId() { return reference ("Long"); }
    static juce::String otherId() { return reference ("Other"); }

    static inline std::unique_ptr<test::ServiceSandbox> box;
    static inline std::unique_ptr<LibraryService> service;
    static inline std::map<juce::String, juce::String> ids;
};

Region span (const juce::String& id, double start, double end, bool loop = true)
{
    return { id, "Span " + id, start, end, loop };
}

// The end of -1 makes this a start point: playback begins there and nothing bounds it.
Region startPoint (const juce::String& id, double start)
{
    return { id, "Start " + id, start, -1.0, false };
}

//==================================================================================================
struct EdgeCase
{
    const char* name;
    std::vector<Region> regionsOfLong;
    std::function<void (Listening&)> act;
    // Called only after act, when Long is analysed and its duration can be asked of the service.
    std::function<std::vector<Command> (const juce::String& longPath, const juce::String& otherPath)> expected;
    juce::String viewRegionAfter;
};

// Each case gets a fresh Listening on the shared service and is judged by its whole command list,
// so a missing, extra or reordered command fails it.
TEST_F (ListenControllerTest, EdgeCasesOfSelectingSeekingRestoringAndEditing)
{
    // Both regions begin at 30 s, so only the end and the loop flag tell their requests apart.
    const auto regions = std::vector<Region> { span ("1", 30.0, 45.0), startPoint ("2", 30.0) };
    const auto longPath = audio ("Long.wav").getFullPathName();
    const auto otherPath = audio ("Other.wav").getFullPathName();
    const auto loadLong = [&] (PlayRequest r) { return Command { Command::load, longPath, r }; };
    const auto play = [] (PlayRequest r) { return Command { Command::playFrom, {}, r }; };

    const EdgeCase cases[] = {
        { "a region of the previous reference is cleared on a reference change", regions,
          [] (Listening& l)
          {
              // The region is put in the View before the selection, so the first load already
              // carries it. Other has no region 1, so its load must start at 0 without bounds and
              // leave the View's region empty.
              l.view.listenRegion = "1";
              l.select (longId());
              l.select (otherId());
          },
          [&] (auto&, auto& other) {
              return std::vector<Command> { loadLong (request (30, 30, 45, true)), { Command::load, other, request (0) } };
          },
          "" },
        { "a restored position of 95 s on a 240 s track",
          {},
          [] (Listening& l)
          {
              // Set before the selection, so the position goes out with the load and no separate
              // playFrom follows.
              l.controller.setPendingSeek (95.0);
              l.select (longId());
          },
          [&] (auto&, auto&) { return std::vector<Command> { loadLong (request (95)) }; },
          "" },
        { "a restored position of 300 s starts at 0",
          {},
          [] (Listening& l)
          {
              // A restored position past the end falls back to 0. A seek past the end, tested
              // below, goes to the end instead.
              l.controller.setPendingSeek (300.0);
              l.select (longId());
          },
          [&] (auto&, auto&) { return std::vector<Command> { loadLong (request (0)) }; },
          "" },
        { "a restored position inside the restored region", regions,
          [] (Listening& l)
          {
              l.view.listenRegion = "1";
              l.controller.setPendingSeek (40.0);
              l.select (longId());
          },
          [&] (auto&, auto&) { return std::vector<Command> { loadLong (request (40, 30, 45, true)) }; }, "1" },
        { "a restored position outside the restored region starts at the region", regions,
          [] (Listening& l)
          {
              l.view.listenRegion = "1";
              // 50 s lies outside 30-45 s, and here the region wins: the load starts at 30 s. With
              // a seek it is the other way round, and the region is given up.
              l.controller.setPendingSeek (50.0);
              l.select (longId());
          },
          [&] (auto&, auto&) { return std::vector<Command> { loadLong (request (30, 30, 45, true)) }; }, "1" },
        { "region 30-45: a seek to 40 keeps it, a seek to 50 leaves it", regions,
          [] (Listening& l)
          {
              l.select (longId());
              l.controller.selectRegion ("1");
              l.controller.seek (40.0);
              // Checked between the seeks, because the region must survive the first one and the
              // check after the case sees only the result of the second.
              EXPECT_EQ (l.view.listenRegion, "1");
              l.controller.seek (50.0);
          },
          [&] (auto&, auto&)
          {
              return std::vector<Command> { loadLong (request (0)), play (request (30, 30, 45, true)), play (request (40, 30, 45, true)),
                                            play (request (50)) };
          },
          "" },
        { "a start point is cleared by a seek after it", regions,
          [] (Listening& l)
          {
              l.select (longId());
              l.controller.selectRegion ("2");
              EXPECT_EQ (l.view.listenRegion, "2");
              // 35 s lies after the start point, and there is no end to run past, yet the point is
              // dropped: a start point holds only until the next seek.
              l.controller.seek (35.0);
          },
          [&] (auto&, auto&) {
              return std::vector<Command> { loadLong (request (0)), play (request (30, 30)), play (request (35)) };
          },
          "" },
        { "a start point is cleared by a seek before it", regions,
          [] (Listening& l)
          {
              l.view.listenRegion = "2";
              l.select (longId());
              l.controller.seek (10.0);
          },
          [&] (auto&, auto&) {
              return std::vector<Command> { loadLong (request (30, 30)), play (request (10)) };
          },
          "" },
        { "a seek is clamped to the track",
          {},
          [] (Listening& l)
          {
              l.select (longId());
              // -5 becomes 0 and 1000 becomes the track's duration. The expected value is read
              // from the curve, not written as 240, since the comparison is exact.
              l.controller.seek (-5.0);
              l.controller.seek (1000.0);
          },
          [&] (auto&, auto&)
          {
              return std::vector<Command> { loadLong (request (0)), play (request (0)),
                                            play (request (service->getCurve (longId())->durationSeconds)) };
          },
          "" },
        { "editing the playing region's bounds only re-regions", regions,
          [] (Listening& l)
          {
              l.view.listenRegion = "1";
              l.select (longId());
              // The same id with an end of 50 s and no loop. The player must get a setRegion, not
              // a playFrom, and settling gives the polls a chance to send something more.
              l.controller.setRegions ({ span ("1", 30.0, 50.0, false), startPoint ("2", 30.0) });
              l.settle();
          },
          [&] (auto&, auto&) {
              return std::vector<Command> { loadLong (request (30, 30, 45, true)),
                                            { Command::setRegion, {}, request (30, 30, 50, false) } };
          },
          "1" },
        { "deleting the playing region returns to the whole track", regions,
          [] (Listening& l)
          {
              l.view.listenRegion = "1";
              l.select (longId());
              // The new list replaces the old one, so region 1 is gone. The player gets a
              // setRegion without bounds, and the View's region is emptied.
              l.controller.setRegions ({ startPoint ("2", 30.0) });
              l.settle();
          },
          [&] (auto&, auto&) {
              return std::vector<Command> { loadLong (request (30, 30, 45, true)), { Command::setRegion, {}, request (0) } };
          },
          "" },
        { "restart without a start point plays from 0",
          {},
          [] (Listening& l)
          {
              l.controller.setPendingSeek (95.0);
              l.select (longId());
              l.controller.restart();
          },
          [&] (auto&, auto&) {
              return std::vector<Command> { loadLong (request (95)), play (request (0)) };
          },
          "" },
        { "restart with a start point plays from the start point", regions,
          [] (Listening& l)
          {
              l.select (longId());
              l.controller.selectRegion ("2");
              l.controller.restart();
          },
          [&] (auto&, auto&) {
              return std::vector<Command> { loadLong (request (0)), play (request (30, 30)), play (request (30, 30)) };
          },
          "2" },
        { "a region chosen in the View elsewhere is played", regions,
          [] (Listening& l)
          {
              l.select (longId());
              // Written straight into the View, without selectRegion, so only a poll can notice
              // it. The load was the first command; the wait is for the second.
              l.view.listenRegion = "1";
              l.waitForCommands (2);
          },
          [&] (auto&, auto&) {
              return std::vector<Command> { loadLong (request (0)), play (request (30, 30, 45, true)) };
          },
          "1" },
        { "a region id the reference lacks is cleared from the View", regions,
          [] (Listening& l)
          {
              l.select (longId());
              // Neither region has this id. The poll must empty it and play the whole track from
              // 0.
              l.view.listenRegion = "7";
              l.waitForCommands (2);
          },
          [&] (auto&, auto&) {
              return std::vector<Command> { loadLong (request (0)), play (request (0)) };
          },
          "" },
        { "deselecting the reference stops the player",
          {},
          [] (Listening& l)
          {
              l.select (longId());
              l.select ({});
          },
          [&] (auto&, auto&) {
              return std::vector<Command> { loadLong (request (0)), { Command::stop, {}, {} } };
          },
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setRegionsOfLong (c.regionsOfLong);

        Listening listening (*service);
        c.act (listening);
        listening.settle();

        EXPECT_EQ (listening.player.commands, c.expected (longPath, otherPath));
        EXPECT_EQ (listening.view.listenRegion, c.viewRegionAfter);
    }

    // Leaves Long without regions whatever the last case set, since they are kept in the service
    // that other tests in the same process share.
    setRegionsOfLong ({});
}

//==================================================================================================
TEST_F (ListenControllerTest, AMissingSourceIsLoadedOnTheNextPollOnceTheFileAppears)
{
    const auto id = reference ("Moving");
    const auto file = audio ("Moving.wav");
    const auto away = audio ("Moved away.wav");
    ASSERT_TRUE (file.moveFileTo (away));

    Listening listening (*service);
    listening.select (id);
    ASSERT_EQ (listening.player.commands, (std::vector<Command> { { Command::load, file.getFullPathName(), request (0) } }));
    EXPECT_EQ (listening.player.getState(), PlayerControl::missing);
    EXPECT_EQ (listening.controller.getAudioFile(), file) << "the missing file is named";

    listening.settle();
    EXPECT_EQ (listening.player.commands.size(), 1u) << "nothing new while the file is missing";

    // Back under its old name, the file is loaded with the same request as before. The state is
    // then ready, which must end the repeated tries.
    ASSERT_TRUE (away.moveFileTo (file));
    ASSERT_TRUE (listening.waitForCommands (2));
    EXPECT_EQ (listening.player.commands.back(), (Command { Command::load, file.getFullPathName(), request (0) }));
    EXPECT_EQ (listening.player.getState(), PlayerControl::ready);

    listening.settle();
    EXPECT_EQ (listening.player.commands.size(), 2u);
}

TEST_F (ListenControllerTest, ACaptureWithoutItsAudioStopsThePlayer)
{
    Listening listening (*service);
    listening.select (reference ("Captured"));
    EXPECT_EQ (listening.player.commands, (std::vector<Command> { { Command::stop, {}, {} } }));
    EXPECT_NE (listening.controller.getCurve(), nullptr);
    EXPECT_EQ (listening.controller.getAudioFile(), juce::File());
    EXPECT_TRUE (std::isfinite (listening.controller.getReferenceLoudness())) << "its values still count";
}

TEST_F (ListenControllerTest, PublishesTheLoudnessAndPeaksOfTheSignalInTheSelectedRegion)
{
    ASSERT_TRUE (service->setRegions (reference ("Steps"), { span ("1", 15.0, 30.0) }));

    Listening listening (*service);
    listening.select (reference ("Steps"));

    // The whole track peaks at the louder sine: 0.316 is -10 dBFS.
    EXPECT_NEAR (listening.controller.getTruePeak(), -10.0, 0.1);
    EXPECT_NEAR (listening.controller.getSamplePeak(), -10.0, 0.1);

    // The values must follow at once, before the loop runs again. The region covers just the
    // louder 15 s.
    listening.controller.selectRegion ("1");
    // A 1 kHz sine of peak -10 dBFS on both channels measures -10 LUFS (K-weighting is 0 dB at 1 kHz).
    EXPECT_NEAR (listening.controller.getReferenceLoudness(), -10.0, 0.2);
    EXPECT_NEAR (listening.controller.getTruePeak(), -10.0, 0.1);
    EXPECT_NEAR (listening.controller.getSamplePeak(), -10.0, 0.1);

    listening.controller.selectRegion ({});
    // Equal lengths at -10 and -20 LUFS have relative energies 1 and 0.1, so the mean is 0.55,
    // which is 2.6 dB below the louder half: about -12.6 LUFS. The bound of -10.5 separates that
    // from the region's -10.
    const auto whole = listening.controller.getReferenceLoudness();
    EXPECT_LT (whole, -10.5) << "the quieter half counts again";
}

TEST_F (ListenControllerTest, NonFiniteStatisticsPublishNaNAndAnUnreadableCurveCountsAsNoCurve)
{
    auto stored = test::makeStoredCurve ("fragile", "Fragile");
    stored.integrated = -12.0; // finite; its peaks stay at minus infinity
    const auto file = test::writeStoredCurve (service->getLibrary().root.getChildFile ("Fragile.zarudor"), stored);
    service->rescanLibrary();
    ASSERT_NE (service->getLibrary().find ("fragile"), nullptr);

    Listening listening (*service);
    listening.select ("fragile");
    ASSERT_NE (listening.controller.getCurve(), nullptr);
    EXPECT_FLOAT_EQ (listening.controller.getReferenceLoudness(), -12.0f);
    // Minus infinity in the curve is published as NaN, so a reader has one test for a value that
    // isn't there.
    EXPECT_TRUE (std::isnan (listening.controller.getTruePeak()));
    EXPECT_TRUE (std::isnan (listening.controller.getSamplePeak()));

    test::damageWindowData (file);
    // Moves the time well ahead, so the file counts as changed even if damaging it left its time
    // within one clock step of the old one.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10)));
    // The controller must notice the change by itself, as no rescan is asked for here. The first
    // command came from the selection; the second is the stop.
    ASSERT_TRUE (listening.waitForCommands (2));
    EXPECT_EQ (listening.player.commands.back(), (Command { Command::stop, {}, {} }));
    EXPECT_EQ (listening.controller.getCurve(), nullptr);
    EXPECT_TRUE (std::isnan (listening.controller.getReferenceLoudness()));
    EXPECT_TRUE (std::isnan (listening.controller.getTruePeak()));
    EXPECT_TRUE (std::isnan (listening.controller.getSamplePeak()));

    // The listen bar's requests do nothing without a curve.
    listening.controller.seek (3.0);
    listening.controller.restart();
    listening.controller.selectRegion ("1");
    EXPECT_EQ (listening.player.commands.size(), 2u);

    file.deleteFile();
    service->rescanLibrary();
}

//==================================================================================================
TEST (ListenControllerThreaded, TheAudioThreadReadsThePublishedValuesWhileTheyChange)
{
    // This test has a sandbox of its own. The curve is written before the service is built, so no
    // rescan is needed.
    test::ServiceSandbox box;
    auto stored = test::makeStoredCurve ("song", "Song", 20);
    stored.regions = { span ("1", 2.0, 8.0), startPoint ("2", 10.0) };
    test::writeStoredCurve (box.libraryRoot().getChildFile ("Song.zarudor"), stored);
    LibraryService service;

    Listening listening (service);
    listening.select ("song");
    ASSERT_NE (listening.controller.getCurve(), nullptr);

    // The assertions that can leave the test stand before the thread starts; after that only
    // EXPECT is used, so a failed check still reaches the join.
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };
    std::thread audio (
        [&]
        {
            while (! done)
            {
                // Three separate reads, not one snapshot: a change may fall between them, so no
                // relation among the values is checked.
                const auto values = { listening.controller.getReferenceLoudness(), listening.controller.getTruePeak(),
                                      listening.controller.getSamplePeak() };

                for (auto v : values)
                    EXPECT_TRUE (std::isnan (v) || std::isfinite (v));

                // Called here while the main thread polls, so the two must be able to overlap.
                listening.controller.setPendingSeek (reads % 7);
                ++reads;
            }
        });

    for (int i = 0; i < 200; ++i)
    {
        // Runs through the span, the start point and no region. The last round, i = 199, selects
        // the start point, and the seek to 199 % 20 = 19 drops it, so the loudness checked at the
        // end is the whole track's.
        listening.controller.selectRegion (i % 3 == 0 ? "1" : (i % 3 == 1 ? "2" : ""));
        listening.controller.seek (i % 20);
        listening.controller.poll();
    }

    // Must come before the join, because the thread leaves its loop only on this flag.
    done = true;
    audio.join();
    EXPECT_GT (reads.load(), 0);
    EXPECT_FLOAT_EQ (listening.controller.getReferenceLoudness(), -12.0f);
}

} // namespace
} // namespace zizivedi
