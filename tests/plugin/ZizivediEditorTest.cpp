/*
 * Exercises the plugin's editor against a live processor: the scale of its window and the delayed
 * saving of that scale, the key that switches to B, the display defaults, and the model calls
 * passed on to the processor. Each fixture test starts with its own user folders and processor,
 * opens the editor with open(), and reads results back from the editor, the processor, the library
 * service or the settings file. Settings reach the file late, so a test that reads it first runs
 * the message loop, closes the editor or flushes. The work area and update server overrides are
 * static, so the fixture sets them before each test and clears them afterwards. The two plain
 * tests call static functions only and need no processor.
 */
#include "plugin/ZizivediEditor.h"
#include "plugin/ZizivediProcessor.h"
#include "support/FakeEditorModel.h"
#include "support/LibraryServiceFixture.h"
#include "ui/common/UpdateCheck.h"
#include "ui/compare/MainView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace zizivedi
{
namespace
{

using test::runLoopFor;
using test::runLoopUntil;

/** A processor and its editor in a sandbox of their own, with the tour already seen. */
class ZizivediEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A loopback address, set before the processor exists, so that no test depends on a real
        // update server.
        UpdateFeed::setServerOverride ("http://127.0.0.1:9");
        ZizivediEditor::setWorkAreaOverride ({ 0, 0, 3840, 2160 }); // every scale fits unless a test says otherwise
        processor = std::make_unique<ZizivediProcessor>();
        processor->setPlayConfigDetails (2, 2, 48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        service().getTourMarks().markSeen (MainView::tourName);
    }

    void TearDown() override
    {
        // The editor refers to the processor, so it has to be deleted first. The overrides are
        // cleared last, which keeps them in force while the editor and processor shut down.
        editor.reset();
        processor->releaseResources();
        processor.reset();
        stopUpdateChecks();
        UpdateFeed::setServerOverride ({});
        // An empty rectangle removes the override, and the editor goes by the real display again.
        ZizivediEditor::setWorkAreaOverride ({});
    }

    LibraryService& service() { return processor->getLibraryService(); }

    // The fixture owns the editor, so the returned reference is good only until editor is reset. A
    // test that reopens calls editor.reset() first: the argument below is evaluated before the old
    // editor is deleted, and two would otherwise be alive at once.
    ZizivediEditor& open()
    {
        editor.reset (dynamic_cast<ZizivediEditor*> (processor->createEditor()));
        return *editor;
    }

    /** The scale stored in settings.json, read back from the file. */
    double savedScale() { return (double) juce::JSON::parse (Settings::file().loadFileAsString()).getProperty ("uiScale", -1.0); }

    // Sends a stereo sine through the processor, the second channel one radian ahead. At 0.05
    // radians a sample a block spans 25.6 radians, about four cycles, so each block peaks very
    // near the given level. The phase runs on between the blocks of one call and starts again at
    // zero with the next call.
    void play (float level, int blocks = 1)
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            // The block is filled anew each time because processBlock() writes its output into the
            // same buffer.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, level * (float) std::sin (0.05 * (i + 512 * b) + ch));

            processor->processBlock (block, midi);
        }
    }

    // Declared before the processor and editor, so it is constructed before them and destroyed
    // after them.
    test::UserFoldersSandbox sandbox;
    std::unique_ptr<ZizivediProcessor> processor;
    std::unique_ptr<ZizivediEditor> editor;
};

TEST_F (ZizivediEditorTest, IsTheProcessorsEditorAndAttachesWhileOpen)
{
    EXPECT_FALSE (processor->isEditorAttached());
    auto& e = open();
    EXPECT_TRUE (processor->isEditorAttached());
    EXPECT_EQ (&e.getModel().getLibraryService(), &service());
    EXPECT_EQ (e.getMainView().getBounds(), juce::Rectangle<int> (0, 0, 1220, 822));
    // At scale 1 the window equals the view's logical size. The height of 822 includes the listen
    // bar; without it the view is 680 high.
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1220, 822));
    editor.reset();
    EXPECT_FALSE (processor->isEditorAttached());
}

// JUCE 7 names few Linux hosts, so only the format is certain.
TEST_F (ZizivediEditorTest, HostDescriptionEndsWithTheFormat)
{
    // A processor picks up its wrapper type while it is constructed, so the type is set just
    // before and put back right after. Left in place, it would also mark processors created later
    // as VST3.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3); // as the VST3 wrapper does
    ZizivediProcessor vst3;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ZizivediEditor e (vst3);
    EXPECT_TRUE (e.getModel().hostDescription().endsWith (" (VST3)")) << e.getModel().hostDescription();
    // The suffix " (VST3)" is itself seven characters long, so a greater length proves that some
    // host name stands in front of it.
    EXPECT_GT (e.getModel().hostDescription().length(), 7);
}

TEST_F (ZizivediEditorTest, ScaleSizesTheWindowWithinLimitsAtTheViewsAspect)
{
    auto view = processor->getView();
    // Hidden before the editor opens, so the logical size throughout this test is 1220 × 680.
    view.listenBar = false;
    processor->setView (view);
    auto& e = open();

    e.setScale (1.5f);
    // 1220 × 1.5 = 1830 and 680 × 1.5 = 1020.
    EXPECT_EQ (e.getWidth(), 1830);
    EXPECT_EQ (e.getHeight(), 1020);
    EXPECT_EQ (e.getScale(), 1.5f);
    EXPECT_FALSE (e.isScaleSavePending()); // not a user resize

    auto* limits = e.getConstrainer();
    ASSERT_NE (limits, nullptr);
    // The limits are the logical size at the smallest and largest scale: 0.75 gives 915 × 510 and
    // 2.0 gives 2440 × 1360.
    EXPECT_EQ (limits->getMinimumWidth(), 915);
    EXPECT_EQ (limits->getMinimumHeight(), 510);
    EXPECT_EQ (limits->getMaximumWidth(), 2440);
    EXPECT_EQ (limits->getMaximumHeight(), 1360);
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), 1220.0 / 680.0);

    // The view keeps its logical size and is drawn scaled.
    EXPECT_EQ (e.getMainView().getBounds(), juce::Rectangle<int> (0, 0, 1220, 680));
    // The scale sits in the child's transform, so layout code inside the main view can go on
    // working in logical pixels.
    EXPECT_EQ (e.getMainView().getTransform().mat00, 1.5f);

    struct Case
    {
        float asked, scale;
    };
    // One request below the range, one above it and one inside. All three results are exact in
    // binary, so comparing floats for equality is fine here.
    for (const auto c : { Case { 0.5f, 0.75f }, Case { 3.0f, 2.0f }, Case { 1.25f, 1.25f } })
    {
        e.setScale (c.asked);
        EXPECT_EQ (e.getScale(), c.scale) << c.asked;
        EXPECT_EQ (e.getWidth(), (int) std::lround (1220 * c.scale));
    }

    // A user resize takes its scale from the width: 600 px is below the smallest.
    e.setSize (600, 334);
    // 600 / 1220 is about 0.49 and is raised to 0.75. setSize() does not pass through the
    // constrainer, so the editor has to apply the limit itself.
    EXPECT_EQ (e.getScale(), 0.75f);
    EXPECT_TRUE (e.isScaleSavePending());
}

TEST_F (ZizivediEditorTest, ShowingAPanelResizesTheWindowAtTheSameScale)
{
    auto& e = open();
    e.setScale (1.5f);
    auto view = processor->getView();
    view.showMeters = false;
    processor->setView (view);
    // The view was changed on the processor, behind the main view's back, so the main view is
    // asked to work out its size again.
    e.getMainView().updateWindowSize();

    EXPECT_EQ (e.getWidth(), 1350); // 900 × 1.5
    // Only the width depends on the meters: the height is still 822 × 1.5 = 1233.
    EXPECT_EQ (e.getHeight(), 1233);
    EXPECT_EQ (e.getScale(), 1.5f);
}

TEST_F (ZizivediEditorTest, ResizesWithin400MsSaveTheScaleOnce)
{
    auto& e = open();
    test::ChangeCounter changes (service());

    e.setSize (1300, 876);
    runLoopFor (150);
    e.setSize (1400, 943);
    runLoopFor (150);
    e.setSize (1464, 986); // scale 1.2
    // The two waits add up to about 300 ms, less than the delay, so neither the service nor the
    // file may have changed yet.
    EXPECT_EQ (changes.count, 0);
    EXPECT_FALSE (Settings::file().existsAsFile());

    ASSERT_TRUE (runLoopUntil ([&] { return ! e.isScaleSavePending(); }, 2000));
    // Leaves time for a second change message to arrive, so that the count below would show a
    // repeated save.
    runLoopFor (100);
    EXPECT_EQ (changes.count, 1);
    EXPECT_NEAR (service().getSettings().uiScale, 1.2f, 1.0e-6f);
    EXPECT_NEAR (savedScale(), 1.2, 1.0e-6);
}

TEST_F (ZizivediEditorTest, SmallScaleChangesAreNotSaved)
{
    auto& e = open();
    // The new scale is less than one percent away from the stored 1.0.
    e.setSize (1232, 830); // 1.0098
    ASSERT_TRUE (runLoopUntil ([&] { return ! e.isScaleSavePending(); }, 2000));
    // The sandbox starts without a settings file, so its absence shows that the end of the delay
    // wrote nothing at all.
    EXPECT_FALSE (Settings::file().existsAsFile());
    EXPECT_EQ (service().getSettings().uiScale, 1.0f);
}

TEST_F (ZizivediEditorTest, ClosingWithinTheDelayStillSaves)
{
    auto& e = open();
    e.setSize (1830, 1233);
    ASSERT_TRUE (e.isScaleSavePending());
    // Deletes the editor while the delay is still running. No message loop runs before the checks
    // below, so the save has to happen during the deletion itself.
    editor.reset();

    EXPECT_NEAR (service().getSettings().uiScale, 1.5f, 1.0e-6f);
    EXPECT_NEAR (savedScale(), 1.5, 1.0e-6);

    // The next window opens at the saved scale.
    auto& again = open();
    EXPECT_EQ (again.getWidth(), 1830);
}

TEST (ZizivediEditor, FittedScaleTable)
{
    // The stored scale, the work area and the scale expected from both. For 800 × 600 the width
    // allows 800 / 1220 = 0.656 and the height 552 / 822 = 0.672, so the lower limit of 0.75 wins
    // and the window is larger than the area.
    struct Case
    {
        float stored;
        juce::Rectangle<int> area;
        float fitted;
    };
    // 1220 × 822 logical pixels; the area keeps 48 px of height for the host's frame.
    for (const auto& c : { Case { 1.5f, { 0, 0, 3840, 2160 }, 1.5f },   // fits as stored
                           Case { 1.5f, { 0, 0, 1600, 1000 }, 1.158f }, // (1000 − 48) / 822
                           Case { 1.0f, { 0, 0, 1600, 1000 }, 1.0f },   // never above the stored scale
                           Case { 1.5f, { 0, 0, 1500, 2000 }, 1.229f }, // width limits: 1500 / 1220
                           Case { 1.5f, { 0, 0, 800, 600 }, 0.75f },    // never below 0.75
                           Case { 3.0f, { 0, 0, 7680, 4320 }, 2.0f },   // clamped first
                           Case { 1.25f, {}, 1.25f } })                 // no display known
    {
        // A scale that has to shrink is cut down to thousandths, not rounded. 1500 / 1220 = 1.2295
        // becomes 1.229, which gives 1499 px; rounded to 1.230 it would give 1501 px and no longer
        // fit.
        const auto fitted = ZizivediEditor::fittedScale (c.stored, 1220, 822, c.area);
        EXPECT_NEAR (fitted, c.fitted, 1.0e-6f) << c.stored << " in " << c.area.toString();
        // The fit can be checked only where the lower limit did not take over and a work area is
        // known.
        if (c.fitted > 0.75f && ! c.area.isEmpty())
        {
            EXPECT_LE (std::lround (1220 * fitted), c.area.getWidth());
            EXPECT_LE (std::lround (822 * fitted) + ZizivediEditor::hostFrameAllowance, c.area.getHeight());
        }
    }
}

// The scale of a larger screen opens on a 1600 × 1000 one at the largest scale that fits, and the
// stored scale stays: the next window on a large screen is as large as before.
TEST_F (ZizivediEditorTest, OpensFittedToTheWorkAreaAndKeepsTheStoredScale)
{
    auto settings = service().getSettings();
    settings.uiScale = 1.5f;
    service().applySettings (settings);

    // Set before open(), because the scale is fitted as the editor opens.
    ZizivediEditor::setWorkAreaOverride ({ 0, 0, 1600, 1000 });
    auto& e = open();
    EXPECT_NEAR (e.getScale(), 1.158f, 1.0e-6f);
    EXPECT_LE (e.getWidth(), 1600);
    // 822 × 1.158 rounds to 952, exactly the 1000 − 48 available, so there is no pixel to spare.
    EXPECT_LE (e.getHeight(), 1000 - ZizivediEditor::hostFrameAllowance);
    EXPECT_FALSE (e.isScaleSavePending());

    // The host sizing its window to the editor's own size is not a user resize.
    e.setBounds (e.getBounds());
    // Called directly because setBounds() with unchanged bounds does not trigger resized(), while
    // a host may still cause the call.
    e.resized();
    EXPECT_FALSE (e.isScaleSavePending());

    // A panel shown at the fitted scale still fits.
    auto view = processor->getView();
    view.showMeters = false;
    processor->setView (view);
    e.getMainView().updateWindowSize();
    EXPECT_LE (e.getHeight(), 1000 - ZizivediEditor::hostFrameAllowance);
    // The meters come back so that the logical width is 1220 again, which the next resize relies
    // on.
    view.showMeters = true;
    processor->setView (view);
    e.getMainView().updateWindowSize();

    // The corner resizer still scales down from inside the window, and that is stored.
    e.setSize (915, 617);
    EXPECT_EQ (e.getScale(), 0.75f);
    EXPECT_TRUE (e.isScaleSavePending());
    editor.reset();
    // A scale chosen by hand replaces the stored 1.5, unlike the fitted one before it.
    EXPECT_NEAR (service().getSettings().uiScale, 0.75f, 1.0e-6f);

    settings = service().getSettings();
    settings.uiScale = 1.5f;
    service().applySettings (settings);
    auto& fitted = open();
    editor.reset();
    (void) fitted;
    EXPECT_NEAR (service().getSettings().uiScale, 1.5f, 1.0e-6f); // closing a fitted window stores nothing

    ZizivediEditor::setWorkAreaOverride ({ 0, 0, 3840, 2160 });
    // The same stored 1.5 now has room, so the window is 1220 × 1.5 wide. A fitted scale saved on
    // closing would show up here as a smaller width.
    EXPECT_EQ (open().getWidth(), 1830);
}

// On a real display the window fits the display it is put on.
TEST_F (ZizivediEditorTest, OnScreenTheWindowFitsItsDisplay)
{
    ZizivediEditor::setWorkAreaOverride ({});
    // There may be no display, as on a build machine without a screen, and then there is nothing
    // to fit to.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        GTEST_SKIP() << "no display";

    auto settings = service().getSettings();
    // The largest scale asks for 2440 × 1644, so many displays force the window to shrink.
    settings.uiScale = 2.0f;
    service().applySettings (settings);

    auto& e = open();
    e.addToDesktop (0);
    e.setVisible (true);
    EXPECT_LE (e.getWidth(), display->userArea.getWidth());
    // 617 is the height at the smallest scale. On a very low display the window stops there and
    // does not shrink further.
    EXPECT_LE (e.getHeight(), juce::jmax (display->userArea.getHeight() - ZizivediEditor::hostFrameAllowance, 617));
    EXPECT_FALSE (e.isScaleSavePending());
    e.removeFromDesktop();
}

TEST_F (ZizivediEditorTest, PlainBTogglesListenB)
{
    auto& e = open();
    // The editor needs a native window of its own, because the text field further down can take
    // keyboard focus only while it is on screen.
    e.addToDesktop (0);
    e.setVisible (true);

    const juce::KeyPress b ('b', juce::ModifierKeys(), 'b');
    EXPECT_TRUE (e.keyPressed (b));
    EXPECT_TRUE (processor->isListeningB());
    // The key has to move the parameter as well as the processor's own state, so that the host
    // sees the switch too.
    EXPECT_TRUE (processor->getListenBParameter().get());
    EXPECT_TRUE (e.keyPressed (b));
    EXPECT_FALSE (processor->isListeningB());

    for (const auto modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        // Returning false leaves the key unused, so combinations with a modifier stay available to
        // the host.
        EXPECT_FALSE (e.keyPressed (juce::KeyPress ('b', juce::ModifierKeys (modifier), 'b'))) << modifier;
        EXPECT_FALSE (processor->isListeningB());
    }

    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('n', juce::ModifierKeys(), 'n')));

    // A "b" typed into a text field stays typing.
    juce::TextEditor field;
    e.addAndMakeVisible (field);
    field.setBounds (10, 10, 100, 24);
    field.grabKeyboardFocus();
    // An assertion, because without focus in the field the checks after it would prove nothing
    // about typing.
    ASSERT_TRUE (field.hasKeyboardFocus (false));
    EXPECT_FALSE (e.keyPressed (b));
    EXPECT_FALSE (processor->isListeningB());
    // The field is local to the test while the editor lives on until TearDown(), so it is taken
    // out here.
    e.removeChildComponent (&field);
}

TEST_F (ZizivediEditorTest, OnlyDisplayChangesWriteTheDisplayDefaults)
{
    auto settings = service().getSettings();
    auto* extra = new juce::DynamicObject();
    // A key the view has no field for, planted to show that writing the defaults merges into the
    // stored object and does not replace it.
    extra->setProperty ("keptKey", 7);
    settings.displayDefaults = juce::var (extra);
    service().applySettings (settings);
    auto& e = open();

    struct Case
    {
        const char* name;
        std::function<void (View&)> change;
    };
    // Changes that must leave the defaults alone: fields that belong to the view only, and a
    // display value that moves by less than the tolerance.
    const Case others[] = {
        { "listenBar", [] (auto& v) { v.listenBar = ! v.listenBar; } },
        { "matchLevel", [] (auto& v) { v.matchLevel = ! v.matchLevel; } },
        { "listenRegion", [] (auto& v) { v.listenRegion = "4"; } },
        { "folders", [] (auto& v) { v.openFolders.add ("Rock"); } },
        { "panels", [] (auto& v) { v.showMeters = ! v.showMeters; } },
        { "smoothing within 1e-9", [] (auto& v) { v.smoothingOctaves += 1.0e-10; } },
    };

    for (const auto& c : others)
    {
        // Each case starts from the view the previous one left, so the changes add up over the
        // loop.
        auto v = e.getModel().getView();
        c.change (v);
        e.getModel().setView (v);
        // The planted object holds only keptKey, so the appearance of smoothingOctaves would
        // reveal a write.
        EXPECT_FALSE (service().getSettings().displayDefaults.hasProperty ("smoothingOctaves")) << c.name;
    }

    EXPECT_NE (e.getModel().getView().showMeters, View().showMeters); // the view itself was stored

    auto v = e.getModel().getView();
    v.smoothingOctaves = 1.0;
    e.getModel().setView (v);
    const auto defaults = service().getSettings().displayDefaults;
    EXPECT_EQ ((double) defaults["smoothingOctaves"], 1.0);
    EXPECT_EQ ((int) defaults["keptKey"], 7);
    EXPECT_EQ (processor->getView().smoothingOctaves, 1.0);

    // The service already holds the new defaults; the flush brings them to the file before it is
    // read.
    service().flushDisplayDefaults();
    const auto written = juce::JSON::parse (Settings::file().loadFileAsString())["displayDefaults"];
    EXPECT_EQ ((double) written["smoothingOctaves"], 1.0);
    EXPECT_EQ ((int) written["keptKey"], 7);
}

TEST (ZizivediEditor, DisplayDefaultsDifferTable)
{
    struct Case
    {
        const char* name;
        std::function<void (View&)> change;
        bool differs;
    };
    // NaN is neither equal to nor within a tolerance of any number, itself included.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { "nothing", [] (auto&) {}, false },
        { "tilt by 1e-8", [] (auto& v) { v.tilt += 1.0e-8; }, true },
        { "tilt by 1e-10", [] (auto& v) { v.tilt += 1.0e-10; }, false },
        { "response", [] (auto& v) { v.response = ResponseMode::playthrough; }, true },
        { "channel", [] (auto& v) { v.channel = ChannelGroup::side; }, true },
        { "showMixRange", [] (auto& v) { v.showMixRange = true; }, true },
        { "showReferenceMedian", [] (auto& v) { v.showReferenceMedian = true; }, true },
        { "showDeltaArea", [] (auto& v) { v.showDeltaArea = false; }, true },
        { "vuView", [] (auto& v) { v.vuView = true; }, true },
        { "combinedBars", [] (auto& v) { v.combinedBars = true; }, true },
        { "meterScale", [] (auto& v) { v.meterScale = 4; }, true },
        { "a crossover more", [] (auto& v) { v.crossovers.push_back (9000.0); }, true },
        { "a crossover moved", [] (auto& v) { v.crossovers[1] = 600.0; }, true },
        { "a NaN crossover", [nan] (auto& v) { v.crossovers[1] = nan; }, true },
        { "compareRegion", [] (auto& v) { v.compareRegion = true; }, false },
        { "bandsView", [] (auto& v) { v.bandsView = true; }, false },
    };

    for (const auto& c : cases)
    {
        // Both views start from the defaults and only b is changed. The two tilt rows lie on
        // either side of a tolerance of 1e-9, and the last two rows change fields that do not
        // count as display defaults.
        View a, b;
        c.change (b);
        EXPECT_EQ (ProcessorBridge::displayDefaultsDiffer (a, b), c.differs) << c.name;
        // A view compared with itself differs only in the NaN row.
        EXPECT_EQ (ProcessorBridge::displayDefaultsDiffer (b, b), juce::String (c.name) == "a NaN crossover") << c.name;
    }
}

TEST_F (ZizivediEditorTest, ProtectionStatusComesFromThePublishedRecord)
{
    auto& e = open();
    // A limit of 0 dB is a peak of 1.0, so 0.5 stays below it and the 1.8 played later goes over.
    play (0.5f);
    auto status = e.getModel().getProtectionStatus();
    EXPECT_EQ (status.state, ProtectionState::armed);
    EXPECT_EQ (status.limitDb, 0.0f);
    EXPECT_EQ (status.lookaheadDelay, 48);
    EXPECT_EQ (status.lookaheadOn, 1);

    const auto before = juce::Time::currentTimeMillis();
    play (1.8f, 2);
    status = e.getModel().getProtectionStatus();
    EXPECT_EQ (status.state, ProtectionState::tripped);
    // Somewhat below the 1.8 played, so the check does not hang on which sample the peak was read
    // from.
    EXPECT_GE (status.tripPeak, 1.7f);
    EXPECT_GE (status.tripTime, before - 1000);

    e.getModel().setProtectionArmed (false);
    EXPECT_EQ (e.getModel().getProtectionStatus().state, ProtectionState::disarmed);
    e.getModel().setProtectionArmed (true);
    e.getModel().resetProtection();
    // A quiet block after the reset, so that the status is read from fresh audio that cannot trip
    // the protection again.
    play (0.1f);
    EXPECT_EQ (e.getModel().getProtectionStatus().state, ProtectionState::armed);
}

TEST_F (ZizivediEditorTest, ForwardsTheListeningAndStateOperations)
{
    auto& e = open();
    e.getModel().setMono (true);
    EXPECT_TRUE (processor->isMono());
    EXPECT_TRUE (e.getModel().isMono());

    e.getModel().setReference ("ref-1", "Late Train");
    EXPECT_EQ (processor->getReferenceId(), "ref-1");
    EXPECT_EQ (e.getModel().getReferenceName(), "Late Train");

    e.getModel().setListenB (true);
    EXPECT_TRUE (processor->isListeningB());
    EXPECT_TRUE (e.getModel().getListenState().listeningB);

    e.getModel().setSoloBand (1);
    EXPECT_EQ (e.getModel().getSoloBand(), 1);
    e.getModel().setSoloBand (-1);
    EXPECT_EQ (processor->getSoloBand(), -1);

    // An empty selection is stored in the view as an empty region id.
    e.getModel().selectRegion ({});
    EXPECT_EQ (e.getModel().getView().listenRegion, "");
}

TEST_F (ZizivediEditorTest, SpectrumAndScopeFramesComeFromTheWorker)
{
    auto& e = open();
    // Nothing has been played yet, so there is no frame to take, and a null pointer says so.
    EXPECT_EQ (e.getModel().takeSpectrumSnapshot(), nullptr);

    const SpectrumSnapshot* frame = nullptr;
    const ScopeSnapshot* scope = nullptr;
    ASSERT_TRUE (runLoopUntil (
        [&]
        {
            // Audio is fed inside the polled condition, 8 × 512 samples or about 85 ms a time, so
            // the worker keeps getting material until both frames exist.
            play (0.3f, 8);
            // Once a frame is held it is not asked for again, because a later call might return
            // null and lose it.
            if (frame == nullptr)
                frame = e.getModel().takeSpectrumSnapshot();
            if (scope == nullptr)
                scope = e.getModel().takeScopeSnapshot();
            return frame != nullptr && scope != nullptr;
        },
        10000));
    EXPECT_GT (frame->frameCount, 0);
    EXPECT_GT (scope->count, 0);
}

} // namespace
} // namespace zizivedi
