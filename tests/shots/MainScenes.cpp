// The whole compare window at its full size of 1220 × 822: the tour on its example data with each
// step's bubble, live fake data compared against one region of a reference, the muted-output
// banner, and each sheet over the window. Every scene has a sandboxed library of its own.

#include "library/CurveFile.h"
#include "library/LibraryService.h"
#include "shots/Scenes.h"
#include "support/FakeEditorModel.h"
#include "support/MetersViewTestAccess.h"
#include "support/TestSignals.h"
#include "ui/compare/MainView.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace zizivedi::shots
{
namespace
{

using test::FakeEditorModel;

constexpr double rate = 48000.0;

/** The main view on a fake model; the tour is marked seen unless the scene runs it. */
class MainScene : public juce::Component
{
public:
    explicit MainScene (const std::function<void (FakeEditorModel&)>& setUpModel, bool tourSeen = true)
    {
        if (tourSeen)
            model.getLibraryService().getTourMarks().markSeen (MainView::tourName);

        setUpModel (model);
        view = std::make_unique<MainView> (model);
        addAndMakeVisible (*view);
        setSize (view->getWidth(), view->getHeight());
    }

    ~MainScene() override { view.reset(); }

    void resized() override { view->setBounds (getLocalBounds()); }

    /** n ticks of the view's 30 Hz timer, so ranges and animations settle. */
    void tick (int n)
    {
        for (int i = 0; i < n; ++i)
            view->timerCallback();
    }

    FakeEditorModel model;
    test::TempFolder files;
    std::unique_ptr<MainView> view;
};

//==================================================================================================
// Live example data, measured once by the real engine.

/** A trusted master with a chorus region, analysed from pink noise that sways in brightness. */
ReferenceCurve exampleReference()
{
    auto curve = *test::analyseReference (test::pinkNoise (21, 48.0, rate, 1.0f, 2.5f, -16.0f), rate, "live-ref", "Northern Lights");
    curve.colour = "#5FC8B5";
    curve.regions.push_back ({ "1", "Intro", 0.0, 12.0, true });
    curve.regions.push_back ({ "2", "Chorus", 18.0, 34.0, true });
    curve.regions.push_back ({ "3", "Drop", 40.0, -1.0, false });
    return curve;
}

const juce::AudioBuffer<float>& exampleMixAudio()
{
    static const auto audio = test::pinkNoise (5, 12.0, rate, 3.0f, 1.0f, -15.0f);
    return audio;
}

/** A few more references in two folders, so the panel reads like a working library. */
void storeLibrary (FakeEditorModel& m, const ReferenceCurve& active)
{
    auto& service = m.getLibraryService();
    auto save = [&] (ReferenceCurve curve, const juce::String& folder)
    {
        const auto file = service.getLibrary().fileFor (curve.name, folder);
        file.getParentDirectory().createDirectory();
        auto written = CurveFile::save (curve, file);
        juce::ignoreUnused (written);
    };

    save (active, {});
    const auto base = *test::analyseReference (test::pinkNoise (8, 12.0, rate, -1.0f, 0.0f, -18.0f), rate, "other", "Other");
    const struct
    {
        const char *id, *name, *colour, *folder;
    } others[] = { { "r2", "Glass Harbour", "#E48FD6", "" },
                   { "r3", "Midnight Drive (Radio Edit)", "#E8B468", "" },
                   { "r4", "Slow Rivers", "#6FD3FF", "Acoustic" },
                   { "r5", "Paper Boats", "#FF8A6B", "Acoustic" } };

    for (const auto& o : others)
    {
        auto curve = base;
        curve.id = o.id;
        curve.name = o.name;
        curve.colour = o.colour;
        save (curve, o.folder);
    }

    service.rescanLibrary();
}

/** The mix's meters, spectrum and scope, the reference selected and compared by its chorus. */
void liveModel (FakeEditorModel& m)
{
    const auto reference = exampleReference();
    storeLibrary (m, reference);
    m.referenceId = reference.id;
    m.referenceName = reference.name;
    m.view.compareRegion = true;
    m.view.listenRegion = "2";
    m.view.openFolders.add ("Acoustic");
    m.meters = test::meterReadingsOf (exampleMixAudio());
    m.pendingSpectrum = test::analyseMix (exampleMixAudio(), rate);
    m.listen.state = ListenState::ready;
    m.listen.hostPlaying = true;
    m.listen.positionSeconds = 23.5;
    m.listen.matchGainDb = -1.8f;
    m.listen.referenceLoudness = -16.2f;
}

/** A second and a half of the view's ticks, each with a scope frame of the mix. */
void runLive (MainScene& scene)
{
    const auto& audio = exampleMixAudio();
    MetersViewTestAccess::applyReadings (scene.view->getMetersView(), scene.model.meters);

    for (int i = 0; i < 45; ++i)
    {
        juce::AudioBuffer<float> part (2, 768);

        for (int ch = 0; ch < 2; ++ch)
            part.copyFrom (ch, 0, audio, ch, 1600 * i, 768);

        scene.model.pendingScope = test::scopeFrameOf (part, 768);
        scene.tick (1);
    }
}

//==================================================================================================
std::unique_ptr<juce::Component> tourStep (int step)
{
    auto scene = std::make_unique<MainScene> ([] (FakeEditorModel&) {}, false);
    auto& view = *scene->view;
    view.startTour (true);
    scene->tick (60);
    view.getTourOverlay().showStep (step);
    return scene;
}

std::unique_ptr<juce::Component> liveRegion()
{
    auto scene = std::make_unique<MainScene> (liveModel);
    runLive (*scene);
    return scene;
}

std::unique_ptr<juce::Component> muted()
{
    auto scene = std::make_unique<MainScene> (
        [] (FakeEditorModel& m)
        {
            liveModel (m);
            m.view.compareRegion = false;
            m.protection.state = ProtectionState::tripped;
            m.protection.limitDb = -1.0f;
            m.protection.tripPeak = 1.18f;
            m.protection.tripPosition = 83.2;
            m.protection.tripTime = juce::Time (2026, 0, 14, 21, 47, 12).toMilliseconds();
        });
    runLive (*scene);
    return scene;
}

std::unique_ptr<juce::Component> settingsSheet()
{
    auto scene = std::make_unique<MainScene> (liveModel);
    runLive (*scene);
    scene->view->getToolbar().onSettings();
    return scene;
}

std::unique_ptr<juce::Component> aboutSheet()
{
    auto scene = std::make_unique<MainScene> (liveModel);
    runLive (*scene);
    scene->view->getToolbar().onAbout();
    return scene;
}

std::unique_ptr<juce::Component> newReferenceSheet()
{
    auto scene = std::make_unique<MainScene> (liveModel);
    runLive (*scene);
    auto& sheet = scene->view->getNewReferenceSheet();
    const auto file = scene->files.get().getChildFile ("Harbour Lights (Final Master).wav");
    test::writeWav (file, test::pinkNoise (3, 40.0, rate, -2.0f, 3.0f), rate, 24);
    sheet.setBounds (scene->view->getLocalBounds());
    sheet.openForFile (file);
    sheet.showJobInfoForTesting (std::nullopt);
    scene->model.getLibraryService().cancelJob (sheet.getJobId());
    return scene;
}

} // namespace

const std::vector<Scene>& mainScenes()
{
    static const std::vector<Scene> list {
        { "main-tour-1-welcome", [] { return tourStep (0); } },
        { "main-tour-2-references", [] { return tourStep (1); } },
        { "main-tour-3-tonal", [] { return tourStep (2); } },
        { "main-tour-4-meters", [] { return tourStep (3); } },
        { "main-tour-5-listen", [] { return tourStep (4); } },
        { "main-tour-6-protection", [] { return tourStep (5); } },
        { "main-tour-7-add", [] { return tourStep (6); } },
        { "main-live-region", liveRegion },
        { "main-muted", muted },
        { "main-sheet-settings", settingsSheet },
        { "main-sheet-about", aboutSheet },
        { "main-sheet-new-reference", newReferenceSheet },
    };
    return list;
}

} // namespace zizivedi::shots
