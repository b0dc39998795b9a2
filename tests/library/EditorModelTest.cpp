/*
 * Tests, with GoogleTest, how a View's display settings are read from and written to JSON, what
 * the EditorModel base class does by itself, and how the fake model behaves. The reading tests
 * apply a JSON value over a set of default fields and compare the outcome field by field with
 * expectSameView, so a field that changes by mistake shows up as well as one that fails to change.
 * The writing tests look at key order, value types and the keys that were already there, and one
 * test sends the settings through a file and back. The model tests use a minimal subclass that
 * counts view reads and writes, then the fake, which logs its calls as text.
 */
#include "library/EditorModel.h"
#include "library/LibraryService.h"
#include "library/Settings.h"
#include "support/FakeEditorModel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zizivedi
{
namespace
{

// JUCE returns a void var for text it cannot parse, so a typo in a test literal would not raise an
// error here; it would act like the "absent" case and leave the defaults in place.
juce::var parse (const char* json)
{
    return juce::JSON::parse (juce::String (json));
}

/** An object with one property. */
juce::var objectWith (const char* key, const juce::var& value)
{
    // The var takes a counted reference to the object, so nothing has to delete it. Building the
    // object by hand lets a case hold infinity, NaN or an int64 holding 2, which JSON text either
    // cannot express or would parse as a plain int.
    auto* object = new juce::DynamicObject();
    object->setProperty (key, value);
    return juce::var (object);
}

// Uses EXPECT rather than ASSERT, so one run reports each field that differs. A field missing from
// this list could change without any of the JSON tests noticing, so a new View field needs a line
// here too.
void expectSameView (const View& a, const View& b)
{
    EXPECT_EQ (a.showTonal, b.showTonal);
    EXPECT_EQ (a.showMeters, b.showMeters);
    EXPECT_EQ (a.referencesCollapsed, b.referencesCollapsed);
    EXPECT_EQ (a.showReference, b.showReference);
    EXPECT_EQ (a.response, b.response);
    EXPECT_EQ (a.channel, b.channel);
    EXPECT_EQ (a.showMixRange, b.showMixRange);
    EXPECT_EQ (a.showReferenceMedian, b.showReferenceMedian);
    EXPECT_EQ (a.showDeltaArea, b.showDeltaArea);
    EXPECT_DOUBLE_EQ (a.smoothingOctaves, b.smoothingOctaves);
    EXPECT_EQ (a.openFolders, b.openFolders);
    EXPECT_EQ (a.closedFolders, b.closedFolders);
    EXPECT_DOUBLE_EQ (a.tilt, b.tilt);
    EXPECT_EQ (a.bandsView, b.bandsView);
    EXPECT_EQ (a.crossovers, b.crossovers);
    EXPECT_EQ (a.frozen, b.frozen);
    EXPECT_EQ (a.frozenCurve, b.frozenCurve);
    EXPECT_EQ (a.vuView, b.vuView);
    EXPECT_EQ (a.combinedBars, b.combinedBars);
    EXPECT_EQ (a.peakHoldForever, b.peakHoldForever);
    EXPECT_EQ (a.vuPeakMode, b.vuPeakMode);
    EXPECT_EQ (a.vuLongTerm, b.vuLongTerm);
    EXPECT_EQ (a.stereoCollapsed, b.stereoCollapsed);
    EXPECT_EQ (a.meterScale, b.meterScale);
    // NaN is the default for this field and never equals itself, so a plain equality check would
    // fail on two untouched Views. Two NaNs therefore count as the same, while NaN against a
    // number still fails.
    EXPECT_TRUE (a.vuCalibrationDb == b.vuCalibrationDb || (std::isnan (a.vuCalibrationDb) && std::isnan (b.vuCalibrationDb)));
    EXPECT_EQ (a.listenBar, b.listenBar);
    EXPECT_EQ (a.matchLevel, b.matchLevel);
    EXPECT_EQ (a.listenRegion, b.listenRegion);
    EXPECT_EQ (a.compareRegion, b.compareRegion);
}

/** The defaults the crossover cases read over: not the View's own, so a fallback shows. */
View otherCrossovers()
{
    View v;
    // If six crossovers are rejected, the result must still be 300 and 3000. A reader that fell
    // back to the built-in 120, 500 and 4000 instead of the defaults it was given would fail.
    v.crossovers = { 300.0, 3000.0 };
    return v;
}

// One row of the reading table. The input, the defaults and the expected change are functions, so
// each View and var is made fresh when the test runs, and a row needs to spell out only the fields
// it expects to differ.
struct JsonCase
{
    const char* name;
    // Builds the value handed to viewFromJson, which may be something other than an object.
    std::function<juce::var()> json;
    std::function<View()> defaults;
    std::function<void (View&)> expected; ///< applied to the defaults
};

// The rows pin the limits from both sides: smoothing stays within 1/3 to 3, tilt within 0 to 6,
// and meterScale stops at 64. A tilt of 7 becomes 6, yet an infinite smoothing or a NaN tilt is
// ignored rather than clamped. For the enum fields 2.9 is cut to 2, which is slow, and 7 ends at
// the last mode, playthrough.
const JsonCase jsonCases[] = {
    // Anything but an object leaves the defaults.
    { "absent", [] { return juce::var(); }, [] { return View(); }, [] (View&) {} },
    { "a number", [] { return juce::var (5); }, [] { return View(); }, [] (View&) {} },
    { "an array", [] { return parse ("[{\"tilt\": 1}]"); }, [] { return View(); }, [] (View&) {} },
    { "a string", [] { return juce::var ("{\"tilt\": 1}"); }, [] { return View(); }, [] (View&) {} },
    { "an empty object", [] { return parse ("{}"); }, [] { return View(); }, [] (View&) {} },

    // Numbers are clamped; int fields truncate toward zero.
    { "smoothing 0.1", [] { return parse ("{\"smoothingOctaves\": 0.1}"); }, [] { return View(); },
      [] (View& v) { v.smoothingOctaves = 1.0 / 3.0; } },
    { "smoothing 10", [] { return parse ("{\"smoothingOctaves\": 10}"); }, [] { return View(); },
      [] (View& v) { v.smoothingOctaves = 3.0; } },
    { "smoothing a string", [] { return parse ("{\"smoothingOctaves\": \"1\"}"); }, [] { return View(); }, [] (View&) {} },
    { "smoothing infinite", [] { return objectWith ("smoothingOctaves", std::numeric_limits<double>::infinity()); }, [] { return View(); },
      [] (View&) {} },
    { "tilt NaN", [] { return objectWith ("tilt", std::nan ("")); }, [] { return View(); }, [] (View&) {} },
    { "tilt 7", [] { return parse ("{\"tilt\": 7}"); }, [] { return View(); }, [] (View& v) { v.tilt = 6.0; } },
    { "tilt -1", [] { return parse ("{\"tilt\": -1}"); }, [] { return View(); }, [] (View& v) { v.tilt = 0.0; } },
    { "tilt 2 as int64", [] { return objectWith ("tilt", (juce::int64) 2); }, [] { return View(); }, [] (View& v) { v.tilt = 2.0; } },
    { "tilt a bool", [] { return parse ("{\"tilt\": true}"); }, [] { return View(); }, [] (View&) {} },
    { "response 2.9", [] { return parse ("{\"response\": 2.9}"); }, [] { return View(); },
      [] (View& v) { v.response = ResponseMode::slow; } },
    { "response -4", [] { return parse ("{\"response\": -4}"); }, [] { return View(); },
      [] (View& v) { v.response = ResponseMode::fast; } },
    { "response 7", [] { return parse ("{\"response\": 7}"); }, [] { return View(); },
      [] (View& v) { v.response = ResponseMode::playthrough; } },
    { "response a string", [] { return parse ("{\"response\": \"2\"}"); }, [] { return View(); }, [] (View&) {} },
    { "channel 1.7", [] { return parse ("{\"channel\": 1.7}"); }, [] { return View(); }, [] (View& v) { v.channel = ChannelGroup::mid; } },
    { "channel 9", [] { return parse ("{\"channel\": 9}"); }, [] { return View(); }, [] (View& v) { v.channel = ChannelGroup::side; } },
    { "meterScale 100 as int64", [] { return objectWith ("meterScale", (juce::int64) 100); }, [] { return View(); },
      [] (View& v) { v.meterScale = 64; } },
    { "meterScale 12", [] { return parse ("{\"meterScale\": 12}"); }, [] { return View(); }, [] (View& v) { v.meterScale = 12; } },

    // Booleans: a bool or an integer, never a double or a string.
    { "showDeltaArea 0", [] { return parse ("{\"showDeltaArea\": 0}"); }, [] { return View(); },
      [] (View& v) { v.showDeltaArea = false; } },
    { "showMixRange 5", [] { return parse ("{\"showMixRange\": 5}"); }, [] { return View(); }, [] (View& v) { v.showMixRange = true; } },
    { "showMixRange 1.0", [] { return parse ("{\"showMixRange\": 1.0}"); }, [] { return View(); }, [] (View&) {} },
    { "showDeltaArea 0.0", [] { return parse ("{\"showDeltaArea\": 0.0}"); }, [] { return View(); }, [] (View&) {} },
    { "showReferenceMedian \"true\"", [] { return parse ("{\"showReferenceMedian\": \"true\"}"); }, [] { return View(); }, [] (View&) {} },
    { "showReferenceMedian true", [] { return parse ("{\"showReferenceMedian\": true}"); }, [] { return View(); },
      [] (View& v) { v.showReferenceMedian = true; } },
    { "vuView and combinedBars", [] { return parse ("{\"vuView\": true, \"combinedBars\": 1}"); }, [] { return View(); },
      [] (View& v) { v.vuView = v.combinedBars = true; } },

    // Crossovers: only an array; in range, sorted, unique; 1 to 5 of them or the defaults stay.
    { "crossovers filtered", [] { return parse ("{\"crossovers\": [4000, 120, 500, 120, 20000]}"); }, otherCrossovers,
      [] (View& v) {
          // Of 4000, 120, 500, 120 and 20000, the last is above the 18000 limit and is dropped,
          // the second 120 is a duplicate, and the three left are sorted.
          v.crossovers = { 120.0, 500.0, 4000.0 };
      } },
    { "six crossovers", [] { return parse ("{\"crossovers\": [100, 200, 300, 400, 500, 600]}"); }, otherCrossovers, [] (View&) {} },
    { "six over the default view", [] { return parse ("{\"crossovers\": [100, 200, 300, 400, 500, 600]}"); }, [] { return View(); },
      [] (View& v) {
          // These equal the View's own defaults: a list of six is refused as a whole, not cut to
          // its first five, which would have given 100 to 500.
          v.crossovers = { 120.0, 500.0, 4000.0 };
      } },
    { "no crossovers", [] { return parse ("{\"crossovers\": []}"); }, otherCrossovers, [] (View&) {} },
    { "crossover 24.9", [] { return parse ("{\"crossovers\": [24.9]}"); }, otherCrossovers, [] (View&) {} },
    { "crossover 25", [] { return parse ("{\"crossovers\": [25]}"); }, otherCrossovers, [] (View& v) { v.crossovers = { 25.0 }; } },
    { "crossover 18000", [] { return parse ("{\"crossovers\": [18000, 18000.5]}"); }, otherCrossovers,
      [] (View& v) { v.crossovers = { 18000.0 }; } },
    { "mistyped elements skipped", [] { return parse ("{\"crossovers\": [\"900\", true, null, 700, [1000]]}"); }, otherCrossovers,
      [] (View& v) { v.crossovers = { 700.0 }; } },
    { "six with one out of range", [] { return parse ("{\"crossovers\": [100, 200, 300, 400, 500, 19000]}"); }, otherCrossovers,
      [] (View& v) {
          // The count is taken after filtering. 19000 is out of range and goes first, so the six
          // entries become five and the list is accepted.
          v.crossovers = { 100.0, 200.0, 300.0, 400.0, 500.0 };
      } },
    { "crossovers not an array", [] { return parse ("{\"crossovers\": 500}"); }, otherCrossovers, [] (View&) {} },

    // Nothing else is read.
    { "other fields ignored",
      [] { return parse ("{\"bandsView\": true, \"showTonal\": false, \"listenRegion\": \"3\", \"frozen\": true}"); },
      [] { return View(); }, [] (View&) {} },
};

TEST (EditorModelView, FromJsonCases)
{
    for (const auto& c : jsonCases)
    {
        // All rows share the same assertions, so the row's name is added to any failure message to
        // tell which one broke.
        SCOPED_TRACE (c.name);
        // The defaults are built twice, once here to be edited into the expected View and once
        // below as the reader's input, so neither can affect the other.
        auto expected = c.defaults();
        c.expected (expected);
        expectSameView (View::viewFromJson (c.defaults(), c.json()), expected);
    }
}

// The defaults here differ from a new View in several fields that the reader does not handle,
// which would expose a reader that started from a fresh View instead of from its argument.
TEST (EditorModelView, FromJsonKeepsEveryOtherFieldOfTheDefaults)
{
    View defaults;
    defaults.showTonal = false;
    defaults.bandsView = true;
    defaults.frozen = true;
    // A single changed element is enough to show that the whole curve is carried over, because the
    // arrays are compared in full.
    defaults.frozenCurve[17] = -42.0f;
    defaults.listenRegion = "7";
    defaults.closedFolders = juce::StringArray { "Rock" };
    defaults.vuCalibrationDb = -14.0f;

    auto expected = defaults;
    expected.tilt = 3.0;
    // The JSON says bandsView is false while the defaults say true. The result must stay true,
    // since that key is not one the reader takes; only tilt moves, to 3.
    expectSameView (View::viewFromJson (defaults, parse ("{\"tilt\": 3, \"bandsView\": false}")), expected);
}

// Lists property names in the order the object stores them, so comparisons against it check order
// as well as content. Anything that is not an object gives an empty list.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;

    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());

    return keys;
}

// The order matters: it is the order in which the writer adds keys to a new object, and the arrays
// are compared position by position.
const juce::StringArray displayKeys { "smoothingOctaves", "tilt",   "showMixRange", "showReferenceMedian", "showDeltaArea", "response",
                                      "channel",          "vuView", "combinedBars", "meterScale",          "crossovers" };

TEST (EditorModelView, ToJsonWritesTheElevenKeysInOrder)
{
    View v;
    v.crossovers = { 80.0, 2500.5 };

    // None of these is an object that could be extended, so the writer has to start a new one, and
    // nothing from the 7 or the array may show up among the keys.
    for (const auto& existing : { juce::var(), juce::var (7), parse ("[1, 2]") })
    {
        const auto json = View::viewToJson (v, existing);
        EXPECT_EQ (keysOf (json), displayKeys);
        // The type checks matter because the reader is strict about them: a boolean written as 1.0
        // would be ignored when read back.
        EXPECT_TRUE (json["smoothingOctaves"].isDouble());
        EXPECT_TRUE (json["tilt"].isDouble());
        EXPECT_TRUE (json["showDeltaArea"].isBool());
        EXPECT_TRUE (json["response"].isInt());
        EXPECT_TRUE (json["meterScale"].isInt());
        ASSERT_TRUE (json["crossovers"].isArray());
        ASSERT_EQ (json["crossovers"].size(), 2);
        // 80.0 is a whole number but must still be stored as a double, not turned into an int.
        EXPECT_TRUE (json["crossovers"][0].isDouble());
        EXPECT_DOUBLE_EQ ((double) json["crossovers"][1], 2500.5);
    }
}

TEST (EditorModelView, ToJsonKeepsOtherKeysAndThePlacesOfExistingOnes)
{
    const auto existing = parse ("{\"first\": \"keep\", \"tilt\": 1, \"nested\": {\"a\": [1, 2]}, \"channel\": 2}");
    View v;
    v.tilt = 5.5;
    v.channel = ChannelGroup::mid;

    const auto json = View::viewToJson (v, existing);
    // tilt and channel already exist, so they keep the second and fourth places and only their
    // values change. The other nine display keys follow at the end, in their usual order.
    const juce::StringArray expectedKeys {
        "first",         "tilt",     "nested", "channel",      "smoothingOctaves", "showMixRange", "showReferenceMedian",
        "showDeltaArea", "response", "vuView", "combinedBars", "meterScale",       "crossovers"
    };
    EXPECT_EQ (keysOf (json), expectedKeys);
    EXPECT_EQ (json["first"].toString(), "keep");
    EXPECT_DOUBLE_EQ ((double) json["tilt"], 5.5);
    EXPECT_EQ ((int) json["channel"], 1);
    EXPECT_EQ (juce::JSON::toString (json["nested"], true), "{\"a\": [1, 2]}");

    // The existing object is left as it was.
    EXPECT_EQ ((int) existing["tilt"], 1);
    // Copying a var that holds an object shares that object, so a writer that set properties on
    // its argument directly would change the caller's settings too. The count of four and the old
    // tilt of 1 show that it works on a separate object.
    EXPECT_EQ (keysOf (existing).size(), 4);
}

// Runs the whole path: View to JSON, into Settings, out to a file, back in and over a fresh View.
// Values such as tilt 2.25 and showDeltaArea false differ from the defaults, so a field lost on
// the way is noticed.
TEST (EditorModelView, DisplayDefaultsSurviveTheSettingsFile)
{
    View original;
    original.smoothingOctaves = 1.0 / 3.0;
    original.tilt = 2.25;
    original.showMixRange = true;
    original.showReferenceMedian = true;
    original.showDeltaArea = false;
    original.response = ResponseMode::playthrough;
    original.channel = ChannelGroup::side;
    original.vuView = true;
    original.combinedBars = true;
    original.meterScale = 17;
    // Five entries is the most the reader accepts. Each value has an exact binary form, which
    // suits the exact comparison of the vectors.
    original.crossovers = { 63.5, 250.0, 1000.0, 6000.0, 12000.0 };

    test::TempFolder folder;
    const auto file = folder / "settings.json";
    Settings settings;
    settings.displayDefaults = View::viewToJson (original, {});
    ASSERT_TRUE (settings.saveTo (file));

    const auto loaded = Settings::loadFrom (file);
    const auto read = View::viewFromJson (View(), loaded.displayDefaults);

    auto expected = View(); // only the eleven fields travel
    expected.smoothingOctaves = original.smoothingOctaves;
    expected.tilt = original.tilt;
    expected.showMixRange = original.showMixRange;
    expected.showReferenceMedian = original.showReferenceMedian;
    expected.showDeltaArea = original.showDeltaArea;
    expected.response = original.response;
    expected.channel = original.channel;
    expected.vuView = original.vuView;
    expected.combinedBars = original.combinedBars;
    expected.meterScale = original.meterScale;
    expected.crossovers = original.crossovers;

    EXPECT_NEAR (read.smoothingOctaves, 1.0 / 3.0, 1e-12);
    // One third has no exact decimal form, so the text in the file may bring back a slightly
    // different double. The tolerance above has already judged it; copying the value read keeps
    // the stricter comparison below from failing on that rounding.
    expected.smoothingOctaves = read.smoothingOctaves;
    expectSameView (read, expected);
}

//==================================================================================================
/** A model that implements only what it must: everything else is the base's. */
class PureModel : public EditorModel
{
public:
    bool readMeters (MeterReadings&) override { return false; }
    const SpectrumSnapshot* takeSpectrumSnapshot() override { return nullptr; }
    ProtectionStatus getProtectionStatus() override { return {}; }
    void setProtectionArmed (bool) override {}
    void resetProtection() override {}
    void setMono (bool) override {}
    bool isMono() override { return false; }
    void resetMeters() override {}
    View getView() override
    {
        // Counting reads and writes lets the test see how often the base class goes through these
        // two methods, not just the final state.
        ++gets;
        return view;
    }
    void setView (const View& v) override
    {
        ++sets;
        view = v;
    }
    // There is no service to return a reference to, so a call from a base class method would end
    // the test process at once.
    LibraryService& getLibraryService() override { std::abort(); }
    juce::String getReferenceId() override { return {}; }
    juce::String getReferenceName() override { return {}; }
    void setReference (const juce::String&, const juce::String&) override {}
    void settingsChanged() override {}
    juce::String hostDescription() override { return {}; }

    View view;
    int gets = 0, sets = 0;
};

TEST (EditorModel, BaseBehaviour)
{
    PureModel model;
    model.view.tilt = 1.5;
    model.view.crossovers = { 200.0 };
    model.view.openFolders = { "A" };
    auto expected = model.view;

    // The base class reads the View, changes the region and writes it back: one get and one set.
    // The tilt, crossovers and open folders set beforehand must come through that round trip
    // unchanged.
    model.selectRegion ("12");
    expected.listenRegion = "12";
    EXPECT_EQ (model.gets, 1);
    EXPECT_EQ (model.sets, 1);
    expectSameView (model.view, expected);

    model.selectRegion ({});
    expected.listenRegion = {};
    expectSameView (model.view, expected);

    EXPECT_EQ (model.getSoloBand(), -1);
    model.setSoloBand (2);
    // The base class keeps no solo band, so setting 2 has no effect and the answer stays -1.
    EXPECT_EQ (model.getSoloBand(), -1);
    EXPECT_EQ (model.takeScopeSnapshot(), nullptr);

    // The listening actions do nothing and leave the View alone.
    model.setListenB (true);
    model.restartPlayback();
    model.seek (12.0);
    model.setRegions ({});
    model.setSource (juce::File ("/tmp/x.wav"));
    // The two writes are those of the two selectRegion calls above; the five listening calls added
    // none.
    EXPECT_EQ (model.sets, 2);

    const auto listen = model.getListenState();
    EXPECT_EQ (listen.state, 0);
    EXPECT_TRUE (listen.audioPath.isEmpty());
    EXPECT_FALSE (listen.listeningB);
    EXPECT_FALSE (listen.hostPlaying);
    EXPECT_EQ (listen.positionSeconds, -1.0);
    EXPECT_FALSE (listen.playedToEnd);
    EXPECT_EQ (listen.matchGainDb, 0.0f);
    EXPECT_FALSE (listen.matchLimited);
    EXPECT_TRUE (std::isnan (listen.referenceLoudness));
}

TEST (EditorModel, RecordDefaults)
{
    const ProtectionStatus p;
    EXPECT_EQ (p.state, ProtectionState::armed);
    EXPECT_EQ (p.limitDb, 0.0f);
    EXPECT_EQ (p.tripPeak, 0.0f);
    EXPECT_EQ (p.tripPosition, -1.0);
    EXPECT_EQ (p.tripTime, 0);
    EXPECT_EQ (p.lookaheadDelay, 0);
    EXPECT_EQ (p.lookaheadOn, 0);

    // The limit sits on a half-dB grid.
    ProtectionStatus half;
    half.limitDb = 0.5f;
    EXPECT_EQ (juce::String (half.limitDb, 1), "0.5");

    const View v;
    EXPECT_TRUE (v.showTonal && v.showMeters && v.showReference && v.showDeltaArea && v.vuLongTerm);
    EXPECT_TRUE (v.listenBar && v.matchLevel);
    EXPECT_EQ (v.response, ResponseMode::medium);
    EXPECT_EQ (v.smoothingOctaves, 2.0);
    EXPECT_EQ (v.tilt, 4.5);
    // The extra parentheses keep the preprocessor from splitting the braced list into separate
    // macro arguments at its commas.
    EXPECT_EQ (v.crossovers, (std::vector<double> { 120.0, 500.0, 4000.0 }));
    // No value at all is a different state from an empty list of closed folders, so the check is
    // on has_value.
    EXPECT_FALSE (v.closedFolders.has_value());
    EXPECT_TRUE (std::isnan (v.vuCalibrationDb));
    EXPECT_TRUE (std::all_of (v.frozenCurve.begin(), v.frozenCurve.end(), [] (float x) { return x == 0.0f; }));
}

//==================================================================================================
TEST (FakeEditorModel, RecordsCallsAndServesTheSandboxedService)
{
    test::FakeEditorModel model;
    model.setSoloBand (2);
    model.setMono (true);
    model.selectRegion ("3");
    EXPECT_EQ (model.getSoloBand(), 2);
    EXPECT_EQ (model.view.listenRegion, "3");
    // Each entry is the method name followed by its argument, in call order. Reading a value
    // through getSoloBand is logged as well, whereas looking at the view member directly is not.
    // selectRegion leaves one entry, with no getView or setView beside it.
    EXPECT_EQ (model.calls, (juce::StringArray { "setSoloBand 2", "setMono true", "selectRegion 3", "getSoloBand" }));
    // The count goes by method name and leaves out the argument, so the entry "setSoloBand 2"
    // matches.
    EXPECT_EQ (model.count ("setSoloBand"), 1);
    EXPECT_EQ (model.count ("setSolo"), 0) << "whole names only";

    // The real service, on settings and a library inside a temporary folder.
    auto& service = model.getLibraryService();
    // Repeated calls must give the same service object, so state set up through one reference is
    // seen through the next.
    EXPECT_EQ (&service, &model.getLibraryService());
    EXPECT_TRUE (Settings::file().isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));
    EXPECT_EQ (service.getCurve ("none"), nullptr);

    // Frames are handed out once.
    model.pendingSpectrum = SpectrumSnapshot();
    // The first call hands over the pending frame and the second finds nothing. No scope frame was
    // set, so that call returns null from the start.
    EXPECT_NE (model.takeSpectrumSnapshot(), nullptr);
    EXPECT_EQ (model.takeSpectrumSnapshot(), nullptr);
    EXPECT_EQ (model.takeScopeSnapshot(), nullptr);

    // The list still holds the earlier calls, so it has to be emptied before the check that
    // getView leaves no entry while recording is off.
    model.clearCalls();
    model.recording = false;
    model.getView();
    EXPECT_TRUE (model.calls.isEmpty());
}

} // namespace
} // namespace zizivedi
