/*
 * Exercises the settings sheet over a LibraryService in a sandbox, from loading stored settings
 * into the controls to writing changes back. A typical test stores settings and shows the sheet
 * with showWith, changes a control, and compares the result with the settings the service holds
 * and with Settings::load, which reads the file again. Values that the sheet did not touch have to
 * survive such a write, even when something else saved them after the sheet was shown. The
 * StreamingTargets tests cover the parsing of numbers and the editable rows of targets.
 */
#include "ui/compare/SettingsSheet.h"
#include "support/MouseEvents.h"

#include "library/platform/FileStamp.h"
#include "support/FakeEditorModel.h"
#include "support/LibraryServiceFixture.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zizivedi
{
namespace
{
// The real minus sign, U+2212, which the sheet shows in its texts; a hyphen in an expected text
// would not match.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

/** A sheet over a fake model whose service lives in a sandbox, wired as the main view wires it. */
struct SheetOwner
{
    // The sheet covers the whole parent, so w and h decide the card's place. It is added hidden
    // and appears with show(); the callbacks are just counted.
    explicit SheetOwner (int w = 800, int h = 700)
    {
        sheet.setLookAndFeel (&look);
        parent.setSize (w, h);
        parent.addChildComponent (sheet);
        sheet.setBounds (parent.getLocalBounds());
        sheet.onClose = [this] { ++closed; };
        sheet.onScaleChanged = [this] { ++scaleChanges; };
    }

    ~SheetOwner() { sheet.setLookAndFeel (nullptr); }

    LibraryService& service() { return model.getLibraryService(); }
    SettingsSheet::Content& body() { return sheet.getContent(); }

    /** Stores settings as if another window had applied them, then shows the sheet. */
    void showWith (const std::function<void (Settings&)>& change)
    {
        // Applies through the service and not through a control, so the fake model counts no
        // settingsChanged for it. The settings are copied and changed, so fields the caller leaves
        // alone keep their stored values.
        auto s = service().getSettings();
        change (s);
        service().applySettings (s);
        sheet.show();
    }

    const Settings& stored() { return service().getSettings(); }

    // The sheet is built from the model, so it is declared after it. Members go in reverse order,
    // the sheet before parent, look and model.
    test::FakeEditorModel model;
    ZizivediLookAndFeel look;
    juce::Component parent;
    SettingsSheet sheet { model };
    int closed = 0, scaleChanges = 0;
};

TEST (SettingsSheet, LoadsDefaults)
{
    SheetOwner owner;
    owner.showWith ([] (Settings& s) { s = Settings(); });
    auto& body = owner.body();

    EXPECT_EQ (body.limitBox.getText(), "+0.0 dBFS");
    EXPECT_EQ (body.modeBox.getText(), "Lookahead 1 ms (clean fade, true peak)");
    EXPECT_TRUE (body.armedToggle.getToggleState());
    EXPECT_TRUE (body.rmsToggle.getToggleState());
    EXPECT_EQ (body.vuBox.getText(), "0 VU = " + minus + "18 dBFS");
    EXPECT_EQ (body.scaleBox.getText(), "100%");
    EXPECT_EQ (body.libraryLabel.getText(), Settings().libraryFolder.getFullPathName());
    ASSERT_EQ (body.rows.size(), 5u);
    EXPECT_EQ (body.rows[3]->nameField.getText(), "Amazon Music");
    EXPECT_EQ (body.rows[3]->ceilingField.getText(), minus + "2.0");
    // Steps of 0.5 dB from -6 to +24 make 30 / 0.5 + 1 = 61 entries.
    EXPECT_EQ (body.limitBox.getNumItems(), 61);
    EXPECT_EQ (body.limitBox.getItemText (0), minus + "6.0 dBFS");
    EXPECT_EQ (body.limitBox.getItemText (60), "+24.0 dBFS");
    EXPECT_EQ (body.modeBox.getItemText (0), "Zero latency (instant mute)");
    EXPECT_EQ (body.vuBox.getItemText (5), "0 VU = 0 dBFS");
    EXPECT_EQ (body.scaleBox.getItemText (0), "75%");
}

TEST (SettingsSheet, LoadAndCollectTable)
{
    struct Case
    {
        const char* what;
        std::function<void (Settings&)> stored;
        // The ids encode the values: the limit is (dB + 6) * 2 + 1, so 0 dB is 13 and 0.5 dB is
        // 14; the mode is 1 for zero latency, else the milliseconds + 1; VU is dB + 100, so -18 is
        // 82, and 0 means nothing selected; the scale is its percentage.
        int limitId, modeId, vuId, scaleId;
        std::function<void (const Settings&)> check;
    };

    // The limit is rounded to half-dB steps with ties to even: 0.25 dB is 0.5 steps and goes to 0,
    // 0.75 dB is 1.5 steps and goes to 2, which is 1.0 dB. The lookahead rounds its tie up
    // instead, 2.5 to 3. Both are stored rounded by the next apply, whereas a scale or VU value
    // that the box cannot show exactly is kept as it was.
    const std::vector<Case> cases {
        { "limit 0.3 goes to the half dB above", [] (Settings& s) { s.protectionLimitDb = 0.3f; }, 14, 2, 82, 100,
          [] (const Settings& s) { EXPECT_FLOAT_EQ (s.protectionLimitDb, 0.5f); } },
        { "limit 0.25 goes to the even neighbour", [] (Settings& s) { s.protectionLimitDb = 0.25f; }, 13, 2, 82, 100,
          [] (const Settings& s) { EXPECT_FLOAT_EQ (s.protectionLimitDb, 0.0f); } },
        { "limit 0.75 goes to the even neighbour", [] (Settings& s) { s.protectionLimitDb = 0.75f; }, 15, 2, 82, 100,
          [] (const Settings& s) { EXPECT_FLOAT_EQ (s.protectionLimitDb, 1.0f); } },
        { "lookahead 2.5 ms rounds away from zero", [] (Settings& s) { s.lookaheadMs = 2.5; }, 13, 4, 82, 100,
          [] (const Settings& s) { EXPECT_EQ (s.lookaheadMs, 3.0); } },
        { "zero latency",
          [] (Settings& s)
          {
              s.protectionLookahead = false;
              s.lookaheadMs = 4.0;
          },
          13, 1, 82, 100,
          [] (const Settings& s)
          {
              EXPECT_FALSE (s.protectionLookahead);
              EXPECT_EQ (s.lookaheadMs, 4.0);
          } },
        { "scale 1.1 shows 100 % and survives", [] (Settings& s) { s.uiScale = 1.1f; }, 13, 2, 82, 100,
          [] (const Settings& s) { EXPECT_FLOAT_EQ (s.uiScale, 1.1f); } },
        { "VU off the six levels keeps its value", [] (Settings& s) { s.vuCalibrationDb = -17.3f; }, 13, 2, 0, 100,
          [] (const Settings& s) { EXPECT_FLOAT_EQ (s.vuCalibrationDb, -17.3f); } },
        { "VU -14", [] (Settings& s) { s.vuCalibrationDb = -14.0f; }, 13, 2, 86, 100,
          [] (const Settings& s) { EXPECT_FLOAT_EQ (s.vuCalibrationDb, -14.0f); } },
        { "scale 1.5", [] (Settings& s) { s.uiScale = 1.5f; }, 13, 2, 82, 150,
          [] (const Settings& s) { EXPECT_FLOAT_EQ (s.uiScale, 1.5f); } },
    };

    for (const auto& c : cases)
    {
        SheetOwner owner;
        owner.showWith (
            [&] (Settings& s)
            {
                // Defaults first, then the case's own change, so that the ids of the other boxes
                // are known.
                s = Settings();
                c.stored (s);
            });
        auto& body = owner.body();

        EXPECT_EQ (body.limitBox.getSelectedId(), c.limitId) << c.what;
        EXPECT_EQ (body.modeBox.getSelectedId(), c.modeId) << c.what;
        EXPECT_EQ (body.vuBox.getSelectedId(), c.vuId) << c.what;
        EXPECT_EQ (body.scaleBox.getSelectedId(), c.scaleId) << c.what;

        // The next apply, from another row.
        body.armedToggle.setToggleState (false, juce::dontSendNotification);
        // The state is set silently and the handler called by hand, so the whole apply has run
        // when the next line reads the settings.
        body.armedToggle.onClick();
        EXPECT_FALSE (owner.stored().protectionArmedByDefault) << c.what;
        c.check (owner.stored());
        c.check (Settings::load());
        EXPECT_EQ (owner.scaleChanges, 0) << c.what;
    }
}

TEST (SettingsSheet, ModeAndScaleRows)
{
    SheetOwner owner;
    owner.showWith (
        [] (Settings& s)
        {
            s = Settings();
            s.lookaheadMs = 2.5;
            s.uiScale = 1.1f;
        });
    auto& body = owner.body();

    body.modeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (owner.stored().protectionLookahead);
    EXPECT_EQ (owner.stored().lookaheadMs, 2.5);

    // Id 3 stands for 3 - 1 = 2 ms and replaces the 2.5. The scale of 1.1, shown as 100%, must
    // come through untouched because its box was not used.
    body.modeBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (owner.stored().protectionLookahead);
    EXPECT_EQ (owner.stored().lookaheadMs, 2.0);
    EXPECT_FLOAT_EQ (owner.stored().uiScale, 1.1f);
    EXPECT_EQ (owner.scaleChanges, 0);
    EXPECT_EQ (owner.model.count ("settingsChanged"), 2);

    const auto applies = owner.model.count ("settingsChanged");
    // A ComboBox reports a change when the new id differs from the one it holds. 1.1 already shows
    // as id 100, so no apply follows and 1.1 stays.
    body.scaleBox.setSelectedId (100, juce::sendNotificationSync); // already shown: nothing
    EXPECT_EQ (owner.model.count ("settingsChanged"), applies);
    EXPECT_FLOAT_EQ (owner.stored().uiScale, 1.1f);

    body.scaleBox.setSelectedId (125, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (owner.stored().uiScale, 1.25f);
    EXPECT_FLOAT_EQ (Settings::load().uiScale, 1.25f);
    EXPECT_EQ (owner.scaleChanges, 1);
    EXPECT_TRUE (body.isScaleTouched());

    owner.sheet.show();
    EXPECT_FALSE (body.isScaleTouched());
}

TEST (SettingsSheet, ShowingWritesNothingAndEachControlWritesAtOnce)
{
    SheetOwner owner;
    owner.showWith ([] (Settings& s) { s.rmsAes17 = true; });
    owner.sheet.setVisible (false);

    const auto file = Settings::file();
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));
    // The stamp catches a rewrite with the same bytes, which comparing the contents would miss.
    const auto stamp = fileStamp (file);

    owner.sheet.show();
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (before, after);
    EXPECT_EQ (fileStamp (file), stamp);

    owner.body().rmsToggle.setToggleState (false, juce::dontSendNotification);
    owner.body().rmsToggle.onClick();
    EXPECT_FALSE (Settings::load().rmsAes17);

    // Id 20 is (20 - 1) / 2 - 6 = 3.5 dB, and 92 below is 92 - 100 = -8.
    owner.body().limitBox.setSelectedId (20, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (Settings::load().protectionLimitDb, 3.5f);

    owner.body().vuBox.setSelectedId (92, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (Settings::load().vuCalibrationDb, -8.0f);
}

TEST (SettingsSheet, CardAndBodySizes)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> card;
    };
    // The card is 520 wide and at most 600 high, leaves at least 20 above and below, and is
    // centred: at 800 x 900 it starts at (800 - 520) / 2 = 140 and (900 - 600) / 2 = 150. It keeps
    // its width in a narrow window, so at 400 its left edge is at -60.
    const Case cases[] {
        { 800, 500, { 140, 20, 520, 460 } },
        { 800, 640, { 140, 20, 520, 600 } },
        { 800, 900, { 140, 150, 520, 600 } },
        { 400, 700, { -60, 50, 520, 600 } },
    };

    for (const auto& c : cases)
    {
        SheetOwner owner (c.w, c.h);
        owner.sheet.show();
        EXPECT_EQ (owner.sheet.getCardBounds(), c.card) << c.w << " x " << c.h;
        EXPECT_EQ (owner.sheet.getCloseButton().getBounds(), juce::Rectangle<int> (c.card.getX() + 474, c.card.getY() + 16, 26, 26));
        EXPECT_EQ (owner.sheet.getViewport().getBounds(),
                   juce::Rectangle<int> (c.card.getX() + 20, c.card.getY() + 48, 480, c.card.getHeight() - 64));
    }

    SheetOwner owner;
    owner.showWith ([] (Settings& s) { s.streamingTargets = Settings::defaultStreamingTargets(); });
    // A target row is 32 high: five rows make the body 876 - 716 = 160 taller than none, and the
    // add button moves from 370 to 530. The button of row 4 is at 370 + 4 * 32 = 498.
    EXPECT_EQ (owner.body().getHeight(), 876);
    EXPECT_EQ (owner.body().addTargetButton.getY(), 530);
    EXPECT_EQ (owner.body().rows[4]->removeButton.getBounds(), juce::Rectangle<int> (442, 498, 26, 26));

    owner.showWith ([] (Settings& s) { s.streamingTargets.clear(); });
    EXPECT_EQ (owner.body().getHeight(), 716);
    EXPECT_EQ (owner.body().addTargetButton.getBounds(), juce::Rectangle<int> (0, 370, 110, 28));
    EXPECT_EQ (owner.body().rmsToggle.getY(), 444);
}

TEST (SettingsSheet, ClosesOnlyOutsideTheCard)
{
    SheetOwner owner;
    owner.sheet.show();
    auto& sheet = owner.sheet;
    const auto card = sheet.getCardBounds();

    auto mouseUpAt = [&] (juce::Point<int> p) { sheet.mouseUp (test::mouseEventAt (sheet, p.toFloat())); };

    mouseUpAt (card.getCentre());
    mouseUpAt (card.getTopLeft());
    EXPECT_EQ (owner.closed, 0);
    // The right edge of a juce::Rectangle is one past its last column, so this is the nearest
    // point outside, while the top left corner above is still inside.
    mouseUpAt ({ card.getRight(), card.getCentreY() });
    EXPECT_EQ (owner.closed, 1);
    mouseUpAt ({ 5, 5 });
    EXPECT_EQ (owner.closed, 2);

    sheet.getCloseButton().onClick();
    EXPECT_EQ (owner.closed, 3);
    EXPECT_EQ (owner.model.count ("settingsChanged"), 0);
}

TEST (SettingsSheet, ApplyKeepsWhatOthersSavedMeanwhile)
{
    SheetOwner owner;
    // The sheet is loaded with a scale of 1.0 and is not shown again, so the later apply must not
    // bring that 1.0 back.
    owner.showWith ([] (Settings& s) { s.uiScale = 1.0f; });
    auto& service = owner.service();

    // A resize of the window saves the scale through the service; the display defaults follow.
    auto resized = service.getSettings();
    resized.uiScale = 1.5f;
    service.applySettings (resized);
    auto view = juce::JSON::parse (R"({"tilt": 2.5})");
    service.setDisplayDefaults (view);

    // The app, another process, writes a field the sheet does not edit.
    auto other = Settings::load();
    other.streamingReminder = false;
    other.keepCapturedAudio = true;
    ASSERT_TRUE (other.save());
    // Calling the timer by hand lets the service look at the changed file without waiting.
    service.timerCallback();

    owner.body().armedToggle.setToggleState (false, juce::dontSendNotification);
    owner.body().armedToggle.onClick();
    service.flushDisplayDefaults();

    for (const auto& s : { owner.stored(), Settings::load() })
    {
        EXPECT_FLOAT_EQ (s.uiScale, 1.5f);
        EXPECT_FALSE (s.protectionArmedByDefault);
        EXPECT_FALSE (s.streamingReminder);
        EXPECT_TRUE (s.keepCapturedAudio);
        EXPECT_EQ ((double) s.displayDefaults.getProperty ("tilt", 0.0), 2.5);
    }
    EXPECT_EQ (owner.scaleChanges, 0);
}

TEST (SettingsSheet, LibraryFolderFromTheChooser)
{
    SheetOwner owner;
    owner.sheet.show();
    test::TempFolder elsewhere;
    const auto chosen = elsewhere.get().getChildFile ("Refs");
    ASSERT_TRUE (chosen.createDirectory());

    juce::File answer;
    juce::String title;
    // Takes the place of the native dialog and answers before the launch returns.
    owner.body().chooser.launch = [&] (const juce::String& t, const juce::File&, const juce::String&, int, FileChooserSeam::Done done)
    {
        title = t;
        done (answer);
    };

    // An empty File is the answer of a cancelled chooser and must store nothing.
    answer = juce::File();
    owner.body().changeButton.onClick();
    EXPECT_EQ (title, "Choose the library folder");
    EXPECT_EQ (owner.model.count ("settingsChanged"), 0);

    answer = chosen;
    owner.body().changeButton.onClick();
    EXPECT_EQ (owner.stored().libraryFolder, chosen);
    EXPECT_EQ (owner.service().getLibrary().root, chosen);
    EXPECT_EQ (owner.body().libraryLabel.getText(), chosen.getFullPathName());
}

TEST (SettingsSheet, ChooserAnsweringAfterTheSheetIsGoneDoesNothing)
{
    FileChooserSeam::Done later;
    {
        SheetOwner owner;
        owner.sheet.show();
        owner.body().chooser.launch = [&] (const juce::String&, const juce::File&, const juce::String&, int, FileChooserSeam::Done done)
        { later = std::move (done); };
        owner.body().chooseLibrary();
    }
    ASSERT_TRUE (later != nullptr);
    // Runs with the sheet destroyed. There is no state left to compare, so the test is that the
    // call returns.
    later (juce::File::getSpecialLocation (juce::File::tempDirectory));
}

TEST (SettingsSheet, AboutText)
{
    SheetOwner owner;
    owner.model.host = "Bitwig Studio (VST3)";
    owner.sheet.show();
    const auto lines = juce::StringArray::fromLines (owner.body().aboutText());
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0], juce::String::fromUTF8 ("Zizivedi 1.0.2   \xc2\xb7   analysis version 2"));
    EXPECT_EQ (lines[1], "Host: Bitwig Studio (VST3)");
    EXPECT_EQ (lines[2], "Settings file: " + Settings::file().getFullPathName());
}

//==================================================================================================
TEST (StreamingTargets, NumbersReadAndShown)
{
    struct Case
    {
        juce::String text;
        double value;
    };
    // Either minus sign is accepted. Reading stops at the first character that cannot continue the
    // number, so -1.2.3 gives -1.2 and 12dB gives 12, and a text with no number at its start gives
    // 0.
    const Case reads[] {
        { minus + "13.5", -13.5 }, { "-13.5", -13.5 }, { "abc", 0.0 }, { "", 0.0 },  { "7", 7.0 },
        { "-1.2.3", -1.2 },        { "12dB", 12.0 },   { ".5", 0.5 },  { "-", 0.0 }, { "+3", 3.0 },
    };
    for (const auto& c : reads)
        EXPECT_DOUBLE_EQ (parseTargetNumber (c.text), c.value) << c.text;

    EXPECT_EQ (formatTargetNumber (-14.0), minus + "14.0");
    EXPECT_EQ (formatTargetNumber (-1.0), minus + "1.0");
    EXPECT_EQ (formatTargetNumber (0.5), "0.5");
    EXPECT_EQ (formatTargetNumber (-1000.0), minus + "1000.0");
}

TEST (StreamingTargets, FieldsRefuseTheSeventhCharacterButShowLongerLoadedText)
{
    SheetOwner owner;
    // With its sign, -1000.0 is seven characters. The limit of six applies to inserted text, not
    // to text loaded into the field.
    owner.showWith ([] (Settings& s) { s.streamingTargets = { { "Long", -1000.0, -1.0 } }; });
    auto& row = *owner.body().rows[0];
    EXPECT_EQ (row.loudnessField.getText(), minus + "1000.0");

    row.ceilingField.setText ("", false);
    row.ceilingField.insertTextAtCaret (minus + "100.5");
    EXPECT_EQ (row.ceilingField.getText(), minus + "100.5");
    row.ceilingField.insertTextAtCaret ("1");
    EXPECT_EQ (row.ceilingField.getText(), minus + "100.5");

    row.ceilingField.setText ("", false);
    row.ceilingField.insertTextAtCaret ("1a2");
    EXPECT_EQ (row.ceilingField.getText(), "12");
}

TEST (StreamingTargets, ReturnStoresWhatWasTyped)
{
    for (const auto& typed : { juce::String ("-13.5"), minus + "13.5" })
    {
        SheetOwner owner;
        owner.showWith ([] (Settings& s) { s.streamingTargets = Settings::defaultStreamingTargets(); });
        auto& row = *owner.body().rows[1];
        row.loudnessField.setText (typed, false);
        // The name gets no Return of its own: Return in one field applies the whole row. The
        // stored name is trimmed, the field keeps what was typed.
        row.nameField.setText ("  Apple  ", false);
        row.loudnessField.onReturnKey();

        EXPECT_EQ (owner.stored().streamingTargets[1].loudness, -13.5) << typed;
        EXPECT_EQ (owner.stored().streamingTargets[1].name, "Apple") << typed;
        EXPECT_EQ (Settings::load().streamingTargets[1].loudness, -13.5) << typed;
        EXPECT_EQ (row.loudnessField.getText(), typed);
        EXPECT_EQ (row.nameField.getText(), "  Apple  ");

        // Adding fills the rows from the stored values again, so the typed hyphen turns into the
        // minus sign. The row is fetched anew because the earlier reference may not outlive the
        // rebuild.
        owner.body().addTargetButton.onClick();
        EXPECT_EQ (owner.body().rows[1]->loudnessField.getText(), minus + "13.5");
    }
}

TEST (StreamingTargets, AddAndRemoveKeepUnappliedTexts)
{
    SheetOwner owner;
    owner.showWith ([] (Settings& s) { s.streamingTargets = Settings::defaultStreamingTargets(); });
    auto& body = owner.body();

    body.rows[0]->loudnessField.setText ("-9", false);
    body.rows[0]->loudnessField.onReturnKey();
    body.addTargetButton.onClick();

    auto targets = owner.stored().streamingTargets;
    ASSERT_EQ (targets.size(), 6u);
    EXPECT_EQ (targets[0].loudness, -9.0);
    EXPECT_EQ (targets[5], (StreamingTarget { "New target", -14.0, -1.0 }));
    EXPECT_EQ (body.rows[5]->nameField.getText(), "New target");
    EXPECT_EQ (body.getHeight(), 876 + 32);

    body.rows[4]->nameField.setText ("Tidal HiFi", false); // not applied
    // Removing first collects the texts of the rows, so the name typed in row 4 is stored although
    // nothing applied it, and it ends up at index 3.
    body.removeTarget (2);
    targets = owner.stored().streamingTargets;
    ASSERT_EQ (targets.size(), 5u);
    EXPECT_EQ (targets[1].name, "Apple Music");
    EXPECT_EQ (targets[2].name, "Amazon Music");
    EXPECT_EQ (targets[3].name, "Tidal HiFi");
    EXPECT_EQ (body.rows[3]->nameField.getText(), "Tidal HiFi");
    EXPECT_EQ (Settings::load().streamingTargets, targets);
}

TEST (StreamingTargets, ResetAndRemoveTheLast)
{
    SheetOwner owner;
    std::vector<StreamingTarget> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back ({ "T" + juce::String (i), -10.0 - i, -1.0 });
    owner.showWith ([&] (Settings& s) { s.streamingTargets = eight; });
    auto& body = owner.body();
    ASSERT_EQ (body.rows.size(), 8u);

    body.resetTargetsButton.onClick();
    EXPECT_EQ (owner.stored().streamingTargets, Settings::defaultStreamingTargets());
    EXPECT_EQ (Settings::load().streamingTargets, Settings::defaultStreamingTargets());
    EXPECT_EQ (body.rows.size(), 5u);

    // With the defaults in place a reset still rewrites the file.
    const auto file = Settings::file();
    // The file is dated far back so that the rewrite changes the stamp even if it comes within the
    // same clock tick.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (2001, 0, 1, 0, 0)));
    const auto stamp = fileStamp (file);
    body.resetTargetsButton.onClick();
    EXPECT_NE (fileStamp (file), stamp);

    owner.showWith ([] (Settings& s) { s.streamingTargets = { { "Only", -14.0, -1.0 } }; });
    // An empty list is a valid setting and is stored as such, not replaced by the defaults.
    body.removeTarget (0);
    EXPECT_TRUE (owner.stored().streamingTargets.empty());
    EXPECT_TRUE (Settings::load().streamingTargets.empty());
    EXPECT_TRUE (body.rows.empty());
    EXPECT_EQ (body.getHeight(), 716);
}

TEST (StreamingTargets, RemoveButtonDestroysItsOwnRowInItsClick)
{
    SheetOwner owner;
    owner.showWith ([] (Settings& s) { s.streamingTargets = Settings::defaultStreamingTargets(); });
    auto& body = owner.body();

    // The field that has the focus loses it to the button, and the row goes with the click.
    body.rows[3]->nameField.setText ("Amazon", false);
    // triggerClick posts the click, so the row is removed while the loop runs and not before the
    // next line.
    body.rows[1]->removeButton.triggerClick();
    ASSERT_TRUE (test::runLoopUntil ([&] { return body.rows.size() == 4u; }, 5000));

    const auto targets = owner.stored().streamingTargets;
    ASSERT_EQ (targets.size(), 4u);
    EXPECT_EQ (targets[1].name, "YouTube");
    // The name typed in row 3 without being applied was collected and moved up to index 2.
    EXPECT_EQ (targets[2].name, "Amazon");
}

} // namespace
} // namespace zizivedi
