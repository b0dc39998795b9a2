/*
 * Pins down where the settings file lives, how its JSON is read and checked, and what a save
 * writes back. Tests of the standard location go through load, save and file; the others pass a
 * path of their own to loadFrom and saveTo, and compare fields, raw text or a second load. Every
 * test creates its sandbox first, because even a default Settings derives its folders from the
 * user's home and music folders. Reading never reports an error: unusable content turns into
 * defaults or clamped values, while a failed save returns false.
 */
#include "library/Settings.h"
#include "library/platform/UserFolders.h"
#include "support/UserFoldersSandbox.h"

#include <gtest/gtest.h>

namespace zizivedi
{
namespace
{

using test::UserFoldersSandbox;

// Returns the file it was given, so that a call can stand directly inside Settings::loadFrom.
juce::File writeSettingsFile (const juce::File& file, const juce::String& text)
{
    // A fresh sandbox has no config folder yet, and the nested paths used below need their
    // parents.
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

/** The byte offset of a top-level key in the written text, -1 when missing. */
int keyPosition (const juce::String& text, const juce::String& key)
{
    // The quotes and the colon keep the search from matching part of a longer key. Nesting is not
    // considered: a key of the same name inside an earlier object would be found first.
    return text.indexOf ("\"" + key + "\":");
}

TEST (Settings, DefaultsWhenNoFileExists)
{
    UserFoldersSandbox sandbox;
    const auto settings = Settings::load();
    const auto music = sandbox.home().getChildFile ("Music");

    EXPECT_EQ (settings.libraryFolder, music.getChildFile ("Zizivedi"));
    EXPECT_EQ (settings.capturesFolder, music.getChildFile ("Zizivedi Captures"));
    EXPECT_FALSE (settings.keepCapturedAudio);
    EXPECT_DOUBLE_EQ (settings.captureTrimThreshold, -60.0);
    EXPECT_TRUE (settings.streamingReminder);
    EXPECT_FLOAT_EQ (settings.protectionLimitDb, 0.0f);
    EXPECT_TRUE (settings.protectionArmedByDefault);
    EXPECT_TRUE (settings.protectionLookahead);
    EXPECT_DOUBLE_EQ (settings.lookaheadMs, 1.0);
    EXPECT_TRUE (settings.rmsAes17);
    EXPECT_FLOAT_EQ (settings.vuCalibrationDb, -18.0f);
    EXPECT_FLOAT_EQ (settings.uiScale, 1.0f);
    EXPECT_TRUE (settings.displayDefaults.isVoid());
    // The document stays void when no usable file was read, the same as after a damaged one.
    EXPECT_TRUE (settings.document.isVoid());

    const std::vector<std::tuple<const char*, double, double>> expected {
        { "Spotify", -14, -1 }, { "Apple Music", -16, -1 }, { "YouTube", -14, -1 }, { "Amazon Music", -14, -2 }, { "Tidal", -14, -1 }
    };
    // Stops the test on a wrong count, since the loop below indexes both lists. The order of the
    // targets is part of the check.
    ASSERT_EQ (settings.streamingTargets.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (settings.streamingTargets[i].name, std::get<0> (expected[i]));
        EXPECT_EQ (settings.streamingTargets[i].loudness, std::get<1> (expected[i]));
        EXPECT_EQ (settings.streamingTargets[i].truePeak, std::get<2> (expected[i]));
    }

    EXPECT_FALSE (sandbox.configHome().exists()) << "loading must not create anything";
}

TEST (Settings, MusicFolderFollowsUserDirs)
{
    UserFoldersSandbox sandbox;
    // The other entry and the comment line must be passed over. $HOME stands for the sandbox home,
    // so the music folder becomes Audio/Songs below it and the library folder is appended to that.
    writeSettingsFile (sandbox.configHome().getChildFile ("user-dirs.dirs"),
                       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Audio/Songs\"\n");

    EXPECT_EQ (Settings().libraryFolder, sandbox.home().getChildFile ("Audio/Songs/Zizivedi"));
}

TEST (Settings, FirstSaveCreatesTheFoldersAndWritesWindowsLineEnds)
{
    UserFoldersSandbox sandbox;
    // Saves without loading first, so there is no earlier document whose key order could be kept.
    ASSERT_TRUE (Settings().save());

    const auto file = sandbox.configHome().getChildFile ("Vantrell/Zizivedi/settings.json");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (Settings::file(), file);

    // Raw bytes, because loading the file as a string would drop a byte-order mark before it could
    // be seen.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    EXPECT_FALSE (bytes.getSize() >= 3 && (juce::uint8) bytes[0] == 0xef) << "no byte-order mark";
    EXPECT_TRUE (text.startsWithChar ('{'));
    EXPECT_TRUE (text.contains ("\r\n"));
    // With all CR LF pairs removed, a CR or LF that is left over had no partner: "a\r\nb\n" would
    // leave "ab\n" and fail.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\r'));

    // Known keys in their fixed order, "displayDefaults" absent while void, targets last.
    const juce::StringArray order { "libraryFolder", "keepCapturedAudio", "capturesFolder", "captureTrimThreshold",
                                    "streamingReminder", "protectionLimitDb", "protectionArmedByDefault",
                                    "protectionLookahead", "lookaheadMs", "rmsAes17", "vuCalibrationDb", "uiScale",
                                    "streamingTargets" };

    for (int i = 0; i < order.size(); ++i)
    {
        // A missing key has position -1 and would pass as the smaller side of the next comparison,
        // so presence is checked first.
        ASSERT_GE (keyPosition (text, order[i]), 0) << order[i];

        if (i > 0)
        {
            EXPECT_LT (keyPosition (text, order[i - 1]), keyPosition (text, order[i])) << order[i];
        }
    }

    EXPECT_LT (keyPosition (text, "displayDefaults"), 0);
    EXPECT_TRUE (text.contains ("\"libraryFolder\": \"" + sandbox.home().getFullPathName() + "/Music/Zizivedi\""));
}

TEST (Settings, WithoutXdgVariablesTheFileLivesInDotConfig)
{
    // With false the sandbox leaves the XDG variables out, and the path falls back to .config in
    // the home folder.
    UserFoldersSandbox sandbox (false);
    EXPECT_EQ (Settings::file(), sandbox.home().getChildFile (".config/Vantrell/Zizivedi/settings.json"));
}

TEST (Settings, OlderFileIsCopiedOnce)
{
    UserFoldersSandbox sandbox;
    const auto legacy = writeSettingsFile (sandbox.configHome().getChildFile ("Application Support/Zizivedi/settings.json"),
                                           "{ \"uiScale\": 1.5, \"rmsAes17\": false }");
    const auto target = sandbox.configHome().getChildFile ("Vantrell/Zizivedi/settings.json");

    // Asking for the path is enough to trigger the copy: nothing has been loaded or saved yet, but
    // the target exists right after this call.
    EXPECT_EQ (Settings::file(), target);
    ASSERT_TRUE (target.existsAsFile());
    EXPECT_TRUE (legacy.existsAsFile()) << "the older file stays";
    EXPECT_EQ (target.loadFileAsString(), legacy.loadFileAsString());

    auto settings = Settings::load();
    EXPECT_FLOAT_EQ (settings.uiScale, 1.5f);
    EXPECT_FALSE (settings.rmsAes17);

    // Once the new file exists the older one is never read again.
    legacy.replaceWithText ("{ \"uiScale\": 0.8 }");
    // Three different scales show which file was read: 1.5 came from the copy, 0.8 is now in the
    // older file, and only the saved 1.25 may come back.
    settings.uiScale = 1.25f;
    ASSERT_TRUE (settings.save());
    EXPECT_FLOAT_EQ (Settings::load().uiScale, 1.25f);

    // The settings file itself is the one file expected here.
    const auto leftovers = target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    EXPECT_EQ (leftovers.size(), 1) << "no temporary file stays behind";
}

// One JSON text and the three values expected after loading it. The fields are in a different
// order from the keys in the texts below, where uiScale comes first.
struct ClampCase
{
    const char* json;
    float protectionLimitDb;
    double lookaheadMs;
    float uiScale;
};

// GoogleTest finds this by argument-dependent lookup and shows the JSON in its messages; without
// it the parameter would be printed as raw bytes.
void PrintTo (const ClampCase& c, std::ostream* os) { *os << c.json; }

class SettingsClamp : public ::testing::TestWithParam<ClampCase>
{
};

TEST_P (SettingsClamp, NumbersAreClampedOnLoad)
{
    UserFoldersSandbox folder;
    const auto& c = GetParam();
    const auto settings = Settings::loadFrom (writeSettingsFile (folder / "settings.json", c.json));

    EXPECT_FLOAT_EQ (settings.protectionLimitDb, c.protectionLimitDb);
    EXPECT_DOUBLE_EQ (settings.lookaheadMs, c.lookaheadMs);
    EXPECT_FLOAT_EQ (settings.uiScale, c.uiScale);
}

// The cases fix the ranges: -6 to 24 for the limit, 1 to 5 for the lookahead and 0.75 to 2 for the
// scale. In the first one 5 becomes 2.0, 0 becomes 1.0 and -12 becomes -6.0. Values of another
// type are converted and not replaced by the default: "3" gives 3.0, true gives 1.0, and "big"
// reads as 0 and ends at 0.75, although the default scale is 1.0.
INSTANTIATE_TEST_SUITE_P (Settings, SettingsClamp,
                          ::testing::Values (ClampCase { "{\"uiScale\": 5, \"lookaheadMs\": 0, \"protectionLimitDb\": -12}", -6.0f, 1.0, 2.0f },
                                             ClampCase { "{\"uiScale\": 0.5, \"lookaheadMs\": 10, \"protectionLimitDb\": 30}", 24.0f, 5.0, 0.75f },
                                             ClampCase { "{\"uiScale\": 1.3, \"lookaheadMs\": 2.5, \"protectionLimitDb\": -0.5}", -0.5f, 2.5, 1.3f },
                                             ClampCase { "{\"uiScale\": \"big\", \"lookaheadMs\": \"3\", \"protectionLimitDb\": true}", 1.0f, 3.0, 0.75f },
                                             // Text that reads as NaN holds no usable number: 0, then clamped.
                                             ClampCase { "{\"uiScale\": \"nan\", \"lookaheadMs\": \"NaN\", \"protectionLimitDb\": \"nan\"}", 0.0f, 1.0, 0.75f }));

TEST (Settings, ValuesReadFromAFile)
{
    UserFoldersSandbox folder;
    // The target list mixes a complete entry, a bare number and an object without a name, to show
    // what becomes of each.
    const auto settings = Settings::loadFrom (writeSettingsFile (folder / "settings.json", R"({
        "libraryFolder": "/srv/refs",
        "keepCapturedAudio": true,
        "capturesFolder": "",
        "captureTrimThreshold": -72.5,
        "streamingReminder": false,
        "protectionArmedByDefault": false,
        "protectionLookahead": false,
        "rmsAes17": false,
        "vuCalibrationDb": -14,
        "displayDefaults": { "tilt": 4.5, "futureOption": [1, 2] },
        "streamingTargets": [ { "name": "Radio", "loudness": -23, "truePeak": -2 }, 7, { "loudness": -9 } ]
    })"));

    EXPECT_EQ (settings.libraryFolder, juce::File ("/srv/refs"));
    EXPECT_TRUE (settings.keepCapturedAudio);
    EXPECT_EQ (settings.capturesFolder, Settings().capturesFolder) << "an empty folder keeps the default";
    EXPECT_DOUBLE_EQ (settings.captureTrimThreshold, -72.5);
    EXPECT_FALSE (settings.streamingReminder);
    EXPECT_FALSE (settings.protectionArmedByDefault);
    EXPECT_FALSE (settings.protectionLookahead);
    EXPECT_FALSE (settings.rmsAes17);
    EXPECT_FLOAT_EQ (settings.vuCalibrationDb, -14.0f);
    EXPECT_DOUBLE_EQ ((double) settings.displayDefaults["tilt"], 4.5);

    // Odd entries are kept and not dropped, so the count stays 3. The number 7 turns into a target
    // with an empty name and zero loudness, and keys missing from an object get the same empty or
    // zero values.
    ASSERT_EQ (settings.streamingTargets.size(), 3u);
    EXPECT_EQ (settings.streamingTargets[0].name, "Radio");
    EXPECT_EQ (settings.streamingTargets[0].loudness, -23.0);
    EXPECT_EQ (settings.streamingTargets[0].truePeak, -2.0);
    EXPECT_EQ (settings.streamingTargets[1].name, "");
    EXPECT_EQ (settings.streamingTargets[1].loudness, 0.0);
    EXPECT_EQ (settings.streamingTargets[2].name, "");
    EXPECT_EQ (settings.streamingTargets[2].loudness, -9.0);
    EXPECT_EQ (settings.streamingTargets[2].truePeak, 0.0);
}

// A folder text from the file, and whether it replaces the default library folder.
struct FolderCase
{
    const char* value;
    bool taken;
};

// The quotes make the empty text visible in the test output.
void PrintTo (const FolderCase& c, std::ostream* os) { *os << "\"" << c.value << "\""; }

class SettingsFolder : public ::testing::TestWithParam<FolderCase>
{
};

TEST_P (SettingsFolder, OnlyAbsolutePathsReplaceTheDefault)
{
    UserFoldersSandbox sandbox;
    const auto& c = GetParam();
    // JSON::toString adds the quotes and any escapes, so the value arrives as a proper JSON
    // string.
    const auto file = writeSettingsFile (sandbox / "settings.json",
                                         "{ \"libraryFolder\": " + juce::JSON::toString (c.value) + " }");
    const auto folder = Settings::loadFrom (file).libraryFolder;

    if (c.taken)
        EXPECT_EQ (folder, juce::File (c.value));
    else
        EXPECT_EQ (folder, sandbox.home().getChildFile ("Music/Zizivedi"));
}

// An empty text and a relative path keep the default. "~/refs" counts as absolute, because
// juce::File resolves a leading tilde to the home folder.
INSTANTIATE_TEST_SUITE_P (Settings, SettingsFolder,
                          ::testing::Values (FolderCase { "", false }, FolderCase { "refs/mine", false },
                                             FolderCase { "/data/refs", true }, FolderCase { "~/refs", true }));

TEST (Settings, TargetListsOfOtherShapes)
{
    UserFoldersSandbox folder;

    // An empty list is a valid choice and must not bring back the five default targets.
    const auto empty = Settings::loadFrom (writeSettingsFile (folder / "a.json", "{ \"streamingTargets\": [] }"));
    EXPECT_TRUE (empty.streamingTargets.empty());

    // The empty list has to be written out as such. If the key were left out, the next load would
    // fill in the defaults again.
    ASSERT_TRUE (empty.saveTo (folder / "a.json"));
    EXPECT_TRUE ((folder / "a.json").loadFileAsString().contains ("\"streamingTargets\": []"));
    EXPECT_TRUE (Settings::loadFrom (folder / "a.json").streamingTargets.empty());

    // An object in place of the list is the wrong type, so here the defaults do apply.
    const auto object = Settings::loadFrom (writeSettingsFile (folder / "b.json", "{ \"streamingTargets\": {} }"));
    EXPECT_EQ (object.streamingTargets.size(), 5u);
}

TEST (Settings, DamagedFilesGiveTheDefaults)
{
    UserFoldersSandbox folder;

    // The second text breaks off after a readable uiScale of 1.5, which must not be taken: a file
    // that fails to parse counts as a whole. The array and the string are valid JSON but hold no
    // object with keys.
    for (const std::string text : { "", "{ \"uiScale\": 1.5, ", "[1, 2, 3]", "\"text\"", "\xff\xfe\x00garbage" })
    {
        (folder / "settings.json").replaceWithData (text.data(), text.size());
        const auto settings = Settings::loadFrom (folder / "settings.json");
        EXPECT_FLOAT_EQ (settings.uiScale, 1.0f) << text;
        EXPECT_TRUE (settings.document.isVoid()) << text;
        EXPECT_EQ (settings.streamingTargets.size(), 5u);
    }

    // A path with no file behind it gives the defaults too.
    EXPECT_FLOAT_EQ (Settings::loadFrom (folder / "missing.json").uiScale, 1.0f);
}

TEST (Settings, UnknownKeysKeepTheirValueAndPlace)
{
    UserFoldersSandbox folder;
    // The file has its own key order, a key that Settings doesn't know and a displayDefaults of
    // the wrong type. All of this has to survive a load and a save.
    const auto file = writeSettingsFile (folder / "settings.json",
                                         "{\n  \"uiScale\": 1.5,\n  \"laterFeature\": { \"level\": 3, \"names\": [\"a\", \"b\"] },\n"
                                         "  \"libraryFolder\": \"/srv/refs\",\n  \"displayDefaults\": 5\n}\n");

    auto settings = Settings::loadFrom (file);
    EXPECT_TRUE (settings.displayDefaults.isVoid()) << "a non-object is not taken";
    settings.uiScale = 1.75f;
    ASSERT_TRUE (settings.saveTo (file));

    const auto text = file.loadFileAsString();
    // Keys already in the file stay where they were, even though the fixed order would put
    // libraryFolder first. Keys that were missing follow after the last of them, from
    // keepCapturedAudio on, with streamingTargets at the end.
    EXPECT_LT (keyPosition (text, "uiScale"), keyPosition (text, "laterFeature"));
    EXPECT_LT (keyPosition (text, "laterFeature"), keyPosition (text, "libraryFolder"));
    EXPECT_LT (keyPosition (text, "libraryFolder"), keyPosition (text, "displayDefaults"));
    EXPECT_LT (keyPosition (text, "displayDefaults"), keyPosition (text, "keepCapturedAudio"));
    EXPECT_LT (keyPosition (text, "vuCalibrationDb"), keyPosition (text, "streamingTargets"));

    // Parsed as plain JSON, because a Settings object would show neither the unknown key nor the
    // rejected 5.
    const auto reread = juce::JSON::parse (text);
    EXPECT_EQ ((int) reread["laterFeature"]["level"], 3);
    EXPECT_EQ (reread["laterFeature"]["names"][1].toString(), "b");
    EXPECT_EQ ((int) reread["displayDefaults"], 5) << "the unusable value is written back unchanged";
    EXPECT_DOUBLE_EQ ((double) reread["uiScale"], 1.75);
    EXPECT_EQ (reread["libraryFolder"].toString(), "/srv/refs");
}

TEST (Settings, RoundTripOfEveryField)
{
    UserFoldersSandbox folder;
    // Each field gets a value other than its default, so a key lost in writing or reading shows
    // up. The limit, the lookahead and the scale stay inside their ranges, or the load would clamp
    // them. A new field belongs both here and in the checks below.
    Settings settings;
    settings.libraryFolder = juce::File ("/srv/Reference Tracks");
    settings.keepCapturedAudio = true;
    settings.capturesFolder = juce::File ("/srv/captures");
    settings.captureTrimThreshold = -55.25;
    settings.streamingReminder = false;
    settings.protectionLimitDb = -0.3f;
    settings.protectionArmedByDefault = false;
    settings.protectionLookahead = false;
    settings.lookaheadMs = 3.5;
    // The quotes inside the name must be escaped on writing for the file to parse again.
    settings.streamingTargets = { { "Broadcast \"EBU\"", -23.0, -1.0 } };
    settings.rmsAes17 = false;
    settings.vuCalibrationDb = -20.0f;
    settings.uiScale = 1.25f;
    settings.displayDefaults = juce::JSON::parse ("{ \"smoothingOctaves\": 0.333, \"channel\": 2 }");

    ASSERT_TRUE (settings.saveTo (folder / "settings.json"));
    const auto reread = Settings::loadFrom (folder / "settings.json");

    EXPECT_EQ (reread.libraryFolder, settings.libraryFolder);
    EXPECT_TRUE (reread.keepCapturedAudio);
    EXPECT_EQ (reread.capturesFolder, settings.capturesFolder);
    EXPECT_DOUBLE_EQ (reread.captureTrimThreshold, -55.25);
    EXPECT_FALSE (reread.streamingReminder);
    EXPECT_FLOAT_EQ (reread.protectionLimitDb, -0.3f);
    EXPECT_FALSE (reread.protectionArmedByDefault);
    EXPECT_FALSE (reread.protectionLookahead);
    EXPECT_DOUBLE_EQ (reread.lookaheadMs, 3.5);
    ASSERT_EQ (reread.streamingTargets.size(), 1u);
    EXPECT_EQ (reread.streamingTargets[0].name, "Broadcast \"EBU\"");
    EXPECT_EQ (reread.streamingTargets[0].loudness, -23.0);
    EXPECT_FALSE (reread.rmsAes17);
    EXPECT_FLOAT_EQ (reread.vuCalibrationDb, -20.0f);
    EXPECT_FLOAT_EQ (reread.uiScale, 1.25f);
    EXPECT_DOUBLE_EQ ((double) reread.displayDefaults["smoothingOctaves"], 0.333);
    EXPECT_EQ ((int) reread.displayDefaults["channel"], 2);
}

TEST (Settings, FailedSaveLeavesTheOldFile)
{
    UserFoldersSandbox folder;
    (folder / "blocker").replaceWithText ("a file where a folder should be");
    // The parent folder cannot be created, because a file already has its name.
    EXPECT_FALSE (Settings().saveTo (folder / "blocker/settings.json"));

    // A folder with contents in the target's place cannot be replaced by a file.
    (folder / "taken/settings.json").createDirectory();
    ASSERT_TRUE ((folder / "taken/settings.json/keep").replaceWithText ("kept"));
    EXPECT_FALSE (Settings().saveTo (folder / "taken/settings.json"));
    EXPECT_EQ ((folder / "taken/settings.json/keep").loadFileAsString(), "kept");
    // The one entry is the settings.json folder itself; a temporary file left beside it would make
    // two.
    EXPECT_EQ ((folder / "taken").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file stays behind";
}

} // namespace
} // namespace zizivedi
