/*
 * Sets up the library browser in its different states, each function returning a finished
 * component for the table at the end. Most of them fill a BrowserScene, rescan it and then choose
 * collection, search and selection, in that order, since added references reach the service only
 * with the rescan. The loudness graphs are shown apart from the browser, with a curve taken from a
 * short-lived library.
 */
#include "shots/BrowserScene.h"
#include "shots/Scenes.h"
#include "support/FakeEditorModel.h"
#include "support/MouseEvents.h"
#include "support/TestSignals.h"
#include "ui/common/Palette.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace zizivedi::shots
{
namespace
{

// Counted back from now, so a reference keeps its age, though not its date, from run to run.
juce::Time daysAgo (double days)
{
    return juce::Time::getCurrentTime() - juce::RelativeTime::days (days);
}

/** A short stereo noise file in the sandbox, for analyses that must find their audio. */
juce::File writeAudio (BrowserScene& s, const juce::String& name)
{
    const auto file = s.folders.root().getChildFile ("audio").getChildFile (name + ".wav");
    test::writeWav (file, test::pinkNoise (7, 12.0, 48000.0), 48000.0, 16);
    return file;
}

void mixedLibrary (BrowserScene& s)
{
    auto& service = s.getService();

    // The last folder gets no reference, so the sidebar also has an empty one with a long name.
    for (const auto* folder : { "Acoustic", "Electronic", "Rock/Live/1999", "Soundtracks and scores for long evenings" })
        service.createFolder (folder);

    s.add ("r1", "Bass Test-mix", {}, 0, -9.8, 214.0, daysAgo (0.1), 1);
    s.add ("r2", "Kick the Drum", "Electronic", 1, -8.2, 187.5, daysAgo (1.0), 2);
    s.add ("r3", "Night Drive (club master, extended version with the long breakdown)", "Electronic", 2, -7.1, 402.0, daysAgo (3.0), 3);
    s.add ("r4", "Quiet Piano", "Acoustic", 6, -18.3, 151.0, daysAgo (20.0), 4);
    s.add ("r5", "Live at the Hall", "Rock/Live", 4, -11.6, 3725.0, daysAgo (400.0), 5);
    s.add ("r6", "Encore", "Rock/Live/1999", 5, -10.4, 260.0, daysAgo (40.0), 6);
    // Changed through the returned reference before the next add(), which may move the stored
    // curves.
    auto& capture = s.add ("r7", "Morning radio", {}, 3, -14.9, 192.0, daysAgo (1.0), 7);
    capture.sourceType = "capture";
    capture.sourceApp = "Radio Player";
    auto& reanalysed = s.add ("r8", "Demo bounce", "Rock", 1, -12.0, 95.0, daysAgo (2.0), 8);
    // Points to a real file because runningAnalyses() analyses this reference again; the other
    // references name files that are not written.
    reanalysed.sourcePath = writeAudio (s, "Demo bounce").getFullPathName();
    s.rescan();
}

/** One analysis into Rock/Live still running, and a re-analysis of a listed reference. */
void runningAnalyses (BrowserScene& s)
{
    // Needs mixedLibrary() first, which supplies "r8" and its audio.
    auto& service = s.getService();
    const auto job = service.startAnalysis (writeAudio (s, "New master"));
    LibraryService::Commit commit;
    commit.title = "New master (final)";
    commit.folder = "Rock/Live";
    commit.colour = "#FF8A6B";
    // Requested without waiting for the job, so title, folder and colour are known while the
    // analysis runs.
    service.requestCommit (job, commit);
    service.reanalyse ("r8");
}

std::unique_ptr<juce::Component> library()
{
    auto s = std::make_unique<BrowserScene>();
    mixedLibrary (*s);
    runningAnalyses (*s);
    s->show (app::collectionAll, {}, "r2");
    // Item ids are the position in the compare list plus 2, so position 2 has id 4; an id not in
    // the list would give -1 + 2 = 1. The synchronous notification lets the pane react before the
    // scene is returned.
    s->detail->getCompareBox().setSelectedId (s->detail->getCompareIds().indexOf ("r4") + 2, juce::sendNotificationSync);
    return s;
}

/** Names in scripts the embedded family lacks: the list, the detail title and the Compare box. */
std::unique_ptr<juce::Component> otherScripts()
{
    auto s = std::make_unique<BrowserScene>();
    // The text has to go through fromUTF8, as juce::String takes a plain char literal to be ASCII.
    s->add ("o1", juce::String::fromUTF8 ("東京 Ночь Ελλάδα שלום"), {}, 0, -9.8, 214.0, daysAgo (0.1), 1);
    s->add ("o2", juce::String::fromUTF8 ("Back ♫"), {}, 1, -8.2, 187.5, daysAgo (1.0), 2);
    s->add ("o3", juce::String::fromUTF8 ("夜の東京 (extended club mix with the long breakdown) ♫♫"), {}, 2, -7.1, 402.0, daysAgo (3.0), 3);
    s->add ("o4", "Kick the Drum", {}, 3, -11.2, 190.0, daysAgo (4.0), 4);
    s->rescan();
    s->show (app::collectionAll, {}, "o1");
    s->detail->getCompareBox().setSelectedId (s->detail->getCompareIds().indexOf ("o2") + 2, juce::sendNotificationSync);
    return s;
}

std::unique_ptr<juce::Component> folderWithCapture()
{
    auto s = std::make_unique<BrowserScene>();
    mixedLibrary (*s);
    // "r7" was added without a folder, so the detail pane shows a reference from outside the
    // chosen collection.
    s->show ("Rock", {}, "r7");
    // Calls the handler as a click would, then sets the control's own state, which the direct call
    // does not do.
    s->detail->getTiltControl().onChange (0);
    s->detail->getTiltControl().selected = 0;
    s->list->getSortBox().setSelectedId (3, juce::sendNotificationSync);
    juce::Component source;
    // Imitates dragging "r1" over the fifth sidebar item without dropping it. The index depends on
    // the order of the items, so a change to the folders or fixed collections can move the target.
    s->sidebar->itemDragMove ({ juce::var ("qlref:r1"), &source, s->sidebar->buildItems()[4].bounds.getCentre() });
    return s;
}

std::unique_ptr<juce::Component> unmeasured()
{
    auto s = std::make_unique<BrowserScene>();
    mixedLibrary (*s);
    // add() derives some values from the infinite loudness: plr would become plus infinity and the
    // true peak -1.0. The lines below replace those that should look unmeasured, and the rescan
    // then writes only this curve, the others being saved already.
    auto& odd = s->add ("r9", "Unmeasured import", "Rock", -1, -std::numeric_limits<double>::infinity(), 0.0, juce::Time(), 9);
    odd.lra = std::numeric_limits<double>::quiet_NaN();
    odd.plr = -std::numeric_limits<double>::infinity();
    odd.maxShortTerm = odd.maxMomentary = odd.truePeakMax = -std::numeric_limits<double>::infinity();
    odd.timeSeries = {};
    odd.sourcePath = "/imports/curve without extension";
    s->rescan();
    s->show ("Rock", {}, "r9");
    return s;
}

std::unique_ptr<juce::Component> emptyLibrary()
{
    auto s = std::make_unique<BrowserScene>();
    s->show (app::collectionAll, {}, {});
    return s;
}

std::unique_ptr<juce::Component> capturedEmpty()
{
    auto s = std::make_unique<BrowserScene>();
    // An ordinary reference, not a capture, so the library has content while the captured
    // collection has none.
    s->add ("r1", "Bass Test-mix", {}, 0, -9.8, 214.0, daysAgo (0.1), 1);
    s->rescan();
    s->show (app::collectionCaptured, {}, {});
    return s;
}

std::unique_ptr<juce::Component> searchEmpty()
{
    auto s = std::make_unique<BrowserScene>();
    mixedLibrary (*s);
    // No name matches the search, yet "r1" is passed as selected, so an empty list stands beside a
    // filled detail pane.
    s->show (app::collectionAll, "symphony \"no. 9\"", "r1");
    return s;
}

/** The loudness graph with its read-out near either edge, above a graph without series and one
    without a curve. */
class HoverScene : public juce::Component
{
public:
    HoverScene()
    {
        // Lives only as long as this constructor; the graphs go on sharing the curve after the
        // library is gone.
        BrowserScene library;
        library.add ("r1", "Bass Test-mix", {}, 0, -9.8, 214.0, daysAgo (0.1), 1);
        library.rescan();
        const auto curve = library.getService().getCurve ("r1");
        // A copy, so that clearing the series leaves the curve of the first two graphs as it is.
        auto noSeries = std::make_shared<ReferenceCurve> (*curve);
        noSeries->timeSeries = {};

        for (auto* g : { &left, &right, &withoutSeries, &withoutCurve })
            addAndMakeVisible (g);

        left.setCurve (curve);
        right.setCurve (curve);
        withoutSeries.setCurve (noSeries);
        // Has to come before the mouse events, because resized() gives the graphs the bounds the
        // pointer positions refer to. Each is 582 - 24 = 558 wide, so x = 548 lies 10 from the
        // right edge.
        setSize (582, 4 * 200);
        left.mouseMove (test::mouseEventAt (left, { 40.0f, 80.0f }));
        right.mouseMove (test::mouseEventAt (right, { 548.0f, 80.0f })); // the bubble flips left of the pointer
    }

    void resized() override
    {
        auto area = getLocalBounds();

        for (auto* g : { &left, &right, &withoutSeries, &withoutCurve })
            g->setBounds (area.removeFromTop (200).reduced (12, 10));
    }

    void paint (juce::Graphics& g) override { g.fillAll (Palette::background); }

private:
    app::LoudnessGraph left, right, withoutSeries, withoutCurve;
};

std::unique_ptr<juce::Component> hover()
{
    return std::make_unique<HoverScene>();
}

} // namespace

const std::vector<Scene>& browserScenes()
{
    // Pairs each scene's name with the function that builds it; nothing is built until a function
    // is called.
    static const std::vector<Scene> all {
        { "browser-library", library },
        { "browser-folder-capture-drop", folderWithCapture },
        { "browser-unmeasured", unmeasured },
        { "browser-empty", emptyLibrary },
        { "browser-captured-empty", capturedEmpty },
        { "browser-search-empty", searchEmpty },
        { "browser-loudness-hover", hover },
        { "browser-other-scripts", otherScripts },
    };
    return all;
}

} // namespace zizivedi::shots
