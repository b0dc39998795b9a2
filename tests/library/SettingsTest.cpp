/*
 * Exercises Settings against real files: every test opens a sandbox of user folders, has a
 * settings file written there by hand or by a save, then compares the loaded fields, the bytes on
 * disk and whatever else is left in the folders. Tables of JSON texts run through the same load
 * path to show clamping, refused values and damaged files. A void document tells the tests that
 * nothing usable was parsed, an object that the file was accepted. The last tests let several
 * copies of the settings, and then whole processes, save to one file, so there the order of load,
 * change and save decides what each copy knows.
 */
#include "library/Settings.h"
#include "library/platform/FileSafety.h"
#include "library/platform/UserFolders.h"
#include "support/UserFoldersSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>

namespace zizivedi
{
namespace
{

using test::UserFoldersSandbox;

// The parent folder comes first because replaceWithText writes beside the target and does not make
// missing folders. JUCE may change line ends on the way, so tests that depend on exact bytes use
// writeBytes instead. Returning the file lets a caller write and load in one expression.
juce::File writeSettingsFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

/** The byte offset of a top-level key in the written text, -1 when missing. */
int keyPosition (const juce::String& text, const juce::String& key)
{
    // The quotes and the colon keep the key from matching inside a longer key or a plain string
    // value. The search takes the first match at any depth, so test texts must not use a known key
    // inside a nested object ahead of the real one. Callers use the result for its sign and for
    // comparing order.
    return text.indexOf ("\"" + key + "\":");
}

// Nothing has been written to the fresh sandbox, so load() has to fall back on the built-in
// values. Both folders are expected under the sandbox's own home.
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
    // Void means that no file was parsed. Other tests use the same check to tell a refused file
    // from an accepted one whose values happen to equal the defaults.
    EXPECT_TRUE (settings.document.isVoid());

    // Each row is name, loudness, true peak. The loop below compares by index, so the order of the
    // default list is part of what is checked.
    const std::vector<std::tuple<const char*, double, double>> expected {
        { "Spotify", -14, -1 }, { "Apple Music", -16, -1 }, { "YouTube", -14, -1 }, { "Amazon Music", -14, -2 }, { "Tidal", -14, -1 }
    };
    // An assertion rather than an expectation: with a shorter list the loop would index past its
    // end.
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
    // The $HOME in the value is literal text, as it stands in a real user-dirs.dirs, and has to be
    // replaced by the sandbox home. The comment line and the desktop entry check that the right
    // line is picked out.
    writeSettingsFile (sandbox.configHome().getChildFile ("user-dirs.dirs"),
                       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Audio/Songs\"\n");

    // The default folder is worked out when a Settings is constructed, without any load, so
    // user-dirs.dirs has to be in place before this line.
    EXPECT_EQ (Settings().libraryFolder, sandbox.home().getChildFile ("Audio/Songs/Zizivedi"));
}

// The settings folder does not exist yet, so the save has to create each level of the path before
// it can write.
TEST (Settings, FirstSaveCreatesTheFoldersAndWritesWindowsLineEnds)
{
    UserFoldersSandbox sandbox;
    ASSERT_TRUE (Settings().save());

    const auto file = sandbox.configHome().getChildFile ("Vantrell/Zizivedi/settings.json");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (Settings::file(), file);

    // Read as raw bytes, because JUCE's loading of a file as text drops a byte-order mark and the
    // check below would not see it.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    // A UTF-8 byte-order mark is EF BB BF, so a first byte other than EF rules it out. The size
    // test comes first so that a very short file is not indexed.
    EXPECT_FALSE (bytes.getSize() >= 3 && (juce::uint8) bytes[0] == 0xef) << "no byte-order mark";
    EXPECT_TRUE (text.startsWithChar ('{'));
    EXPECT_TRUE (text.contains ("\r\n"));
    // With every CR LF pair taken out, a remaining LF or CR must have stood alone. For example
    // "a\r\nb\n" becomes "ab\n" and fails here.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\r'));

    // Known keys in their fixed order, "displayDefaults" absent while void, targets last.
    const juce::StringArray order { "libraryFolder",     "keepCapturedAudio", "capturesFolder",           "captureTrimThreshold",
                                    "streamingReminder", "protectionLimitDb", "protectionArmedByDefault", "protectionLookahead",
                                    "lookaheadMs",       "rmsAes17",          "vuCalibrationDb",          "uiScale",
                                    "streamingTargets" };

    // A missing key has position -1, which would pass as "before" any other key. The assertion
    // therefore stops the test at the first missing key, before that key can serve as the
    // predecessor in the next comparison.
    for (int i = 0; i < order.size(); ++i)
    {
        ASSERT_GE (keyPosition (text, order[i]), 0) << order[i];

        if (i > 0)
        {
            EXPECT_LT (keyPosition (text, order[i - 1]), keyPosition (text, order[i])) << order[i];
        }
    }

    // A negative position means the key is absent: a void value is left out rather than written as
    // null.
    EXPECT_LT (keyPosition (text, "displayDefaults"), 0);
    EXPECT_TRUE (text.contains ("\"libraryFolder\": \"" + sandbox.home().getFullPathName() + "/Music/Zizivedi\""));
}

TEST (Settings, WithoutXdgVariablesTheFileLivesInDotConfig)
{
    // The false argument gives a sandbox without the XDG variables, so the path has to come from
    // the home folder's .config, the fallback that the XDG base directory rules name.
    UserFoldersSandbox sandbox (false);
    EXPECT_EQ (Settings::file(), sandbox.home().getChildFile (".config/Vantrell/Zizivedi/settings.json"));
}

// Follows an older file through its one copy: first the copy itself, then proof that later changes
// to the older file have no effect.
TEST (Settings, OlderFileIsCopiedOnce)
{
    UserFoldersSandbox sandbox;
    const auto legacy = writeSettingsFile (sandbox.configHome().getChildFile ("Application Support/Zizivedi/settings.json"),
                                           "{ \"uiScale\": 1.5, \"rmsAes17\": false }");
    const auto target = sandbox.configHome().getChildFile ("Vantrell/Zizivedi/settings.json");

    // Asking for the path is already enough to bring the older file over. No load or save has run
    // yet, and the target has to exist on the next line.
    EXPECT_EQ (Settings::file(), target);
    ASSERT_TRUE (target.existsAsFile());
    EXPECT_TRUE (legacy.existsAsFile()) << "the older file stays";
    EXPECT_EQ (target.loadFileAsString(), legacy.loadFileAsString());

    auto settings = Settings::load();
    EXPECT_FLOAT_EQ (settings.uiScale, 1.5f);
    EXPECT_FALSE (settings.rmsAes17);

    // Once the new file exists the older one is never read again.
    legacy.replaceWithText ("{ \"uiScale\": 0.8 }");
    // Three different values tell the sources apart: 0.8 now stands in the older file, 1.5 came
    // with the copy, and 1.25 is this save. The load below must give 1.25.
    settings.uiScale = 1.25f;
    ASSERT_TRUE (settings.save());
    EXPECT_FLOAT_EQ (Settings::load().uiScale, 1.25f);

    // The search includes hidden files, so a temporary file with a leading dot would be counted
    // too. The one entry allowed is settings.json itself.
    const auto leftovers = target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    EXPECT_EQ (leftovers.size(), 1) << "no temporary file stays behind";
}

// A JSON text and the three numbers expected after reading and clamping. The rows show the bounds:
// -6 to 24 for the protection limit, 1 to 5 for the lookahead, 0.75 to 2 for the scale.
struct ClampCase
{
    const char* json;
    float protectionLimitDb;
    double lookaheadMs;
    float uiScale;
};

// GoogleTest finds this overload through the argument's namespace and prints the JSON for a
// failing row. Without it the struct would be shown as raw bytes.
void PrintTo (const ClampCase& c, std::ostream* os)
{
    *os << c.json;
}

// The fixture is empty because it only ties the parameter type to the suite. The sandbox is made
// in the test body, so each row starts with a fresh folder.
class SettingsClamp : public ::testing::TestWithParam<ClampCase>
{
};

TEST_P (SettingsClamp, NumbersAreClampedOnLoad)
{
    UserFoldersSandbox folder;
    const auto& c = GetParam();
    // loadFrom reads the path it is given, so the file can lie in the sandbox root instead of the
    // settings folder that load() uses.
    const auto settings = Settings::loadFrom (writeSettingsFile (folder / "settings.json", c.json));

    EXPECT_FLOAT_EQ (settings.protectionLimitDb, c.protectionLimitDb);
    EXPECT_DOUBLE_EQ (settings.lookaheadMs, c.lookaheadMs);
    EXPECT_FLOAT_EQ (settings.uiScale, c.uiScale);
}

// The first two rows pass the bounds on either side, and the third lies inside them and comes
// through unchanged. The fourth shows how other types are read: "3" becomes 3 and true becomes 1.
// "big" holds no number and reads as 0, which is then raised to 0.75, so a text value does not
// bring back the default scale of 1.
INSTANTIATE_TEST_SUITE_P (
    Settings, SettingsClamp,
    ::testing::Values (ClampCase { "{\"uiScale\": 5, \"lookaheadMs\": 0, \"protectionLimitDb\": -12}", -6.0f, 1.0, 2.0f },
                       ClampCase { "{\"uiScale\": 0.5, \"lookaheadMs\": 10, \"protectionLimitDb\": 30}", 24.0f, 5.0, 0.75f },
                       ClampCase { "{\"uiScale\": 1.3, \"lookaheadMs\": 2.5, \"protectionLimitDb\": -0.5}", -0.5f, 2.5, 1.3f },
                       ClampCase { "{\"uiScale\": \"big\", \"lookaheadMs\": \"3\", \"protectionLimitDb\": true}", 1.0f, 3.0, 0.75f },
                       // Text that reads as NaN holds no usable number: 0, then clamped.
                       ClampCase { "{\"uiScale\": \"nan\", \"lookaheadMs\": \"NaN\", \"protectionLimitDb\": \"nan\"}", 0.0f, 1.0, 0.75f }));

// The values differ from the defaults, except the empty captures folder, so a key that is not read
// shows up as its default.
TEST (Settings, ValuesReadFromAFile)
{
    UserFoldersSandbox folder;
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
    // Settings() is built inside the same sandbox, so its captures folder is the very default that
    // the loaded one had to keep.
    EXPECT_EQ (settings.capturesFolder, Settings().capturesFolder) << "an empty folder keeps the default";
    EXPECT_DOUBLE_EQ (settings.captureTrimThreshold, -72.5);
    EXPECT_FALSE (settings.streamingReminder);
    EXPECT_FALSE (settings.protectionArmedByDefault);
    EXPECT_FALSE (settings.protectionLookahead);
    EXPECT_FALSE (settings.rmsAes17);
    EXPECT_FLOAT_EQ (settings.vuCalibrationDb, -14.0f);
    // The object is kept whole as a juce::var and read by key here, so keys inside it need no
    // field of their own.
    EXPECT_DOUBLE_EQ ((double) settings.displayDefaults["tilt"], 4.5);

    // Every array element keeps its place, even the plain 7, which turns into an entry with an
    // empty name and zeros. Missing parts are filled the same way: the last entry has a loudness
    // but gets "" and 0 for the rest. One odd entry therefore does not drop or shift its
    // neighbours.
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

// A value for "libraryFolder" and whether it should replace the default folder.
struct FolderCase
{
    const char* value;
    bool taken;
};

void PrintTo (const FolderCase& c, std::ostream* os)
{
    *os << "\"" << c.value << "\"";
}

class SettingsFolder : public ::testing::TestWithParam<FolderCase>
{
};

TEST_P (SettingsFolder, OnlyAbsolutePathsReplaceTheDefault)
{
    UserFoldersSandbox sandbox;
    const auto& c = GetParam();
    // JSON::toString adds the quotes and any escapes, so each value in the table ends up as a
    // valid JSON string.
    const auto file = writeSettingsFile (sandbox / "settings.json", "{ \"libraryFolder\": " + juce::JSON::toString (c.value) + " }");
    const auto folder = Settings::loadFrom (file).libraryFolder;

    // A taken value is compared with the juce::File made from the same text, so "~/refs" is
    // expected exactly as JUCE expands it. A refused value must leave the default under the
    // sandbox's Music folder.
    if (c.taken)
        EXPECT_EQ (folder, juce::File (c.value));
    else
        EXPECT_EQ (folder, sandbox.home().getChildFile ("Music/Zizivedi"));
}

// The tilde path counts as absolute because juce::File resolves it to the home folder. "refs/mine"
// has no fixed starting point and is refused.
INSTANTIATE_TEST_SUITE_P (Settings, SettingsFolder,
                          ::testing::Values (FolderCase { "", false }, FolderCase { "refs/mine", false }, FolderCase { "/data/refs", true },
                                             FolderCase { "~/refs", true }));

// An empty list is a valid choice and must survive a save and a reload. A value that is no list at
// all counts as missing and brings back the five defaults.
TEST (Settings, TargetListsOfOtherShapes)
{
    UserFoldersSandbox folder;

    const auto empty = Settings::loadFrom (writeSettingsFile (folder / "a.json", "{ \"streamingTargets\": [] }"));
    EXPECT_TRUE (empty.streamingTargets.empty());

    // Saved over the file it came from. The written text must hold an explicit [], because leaving
    // the key out would bring the default targets back on the next load.
    ASSERT_TRUE (empty.saveTo (folder / "a.json"));
    EXPECT_TRUE ((folder / "a.json").loadFileAsString().contains ("\"streamingTargets\": []"));
    EXPECT_TRUE (Settings::loadFrom (folder / "a.json").streamingTargets.empty());

    const auto object = Settings::loadFrom (writeSettingsFile (folder / "b.json", "{ \"streamingTargets\": {} }"));
    EXPECT_EQ (object.streamingTargets.size(), 5u);
}

// A file that cannot be used gives the complete defaults, never a mixture of defaults and the
// parts that could be read.
TEST (Settings, DamagedFilesGiveTheDefaults)
{
    UserFoldersSandbox folder;

    // The array and the bare string are valid JSON but not an object, so they are refused just
    // like a text that breaks off.
    for (const std::string text : { "", "{ \"uiScale\": 1.5, ", "[1, 2, 3]", "\"text\"", "\xff\xfe\x00garbage" })
    {
        (folder / "settings.json").replaceWithData (text.data(), text.size());
        const auto settings = Settings::loadFrom (folder / "settings.json");
        // The text that breaks off does hold a scale of 1.5. Getting 1.0 shows that values ahead
        // of the break are not used.
        EXPECT_FLOAT_EQ (settings.uiScale, 1.0f) << text;
        EXPECT_TRUE (settings.document.isVoid()) << text;
        EXPECT_EQ (settings.streamingTargets.size(), 5u);
    }

    // A missing file is not an error for the caller: it gives the defaults as well.
    EXPECT_FLOAT_EQ (Settings::loadFrom (folder / "missing.json").uiScale, 1.0f);
}

TEST (Settings, UnknownKeysKeepTheirValueAndPlace)
{
    UserFoldersSandbox folder;
    // The keys stand in an order of their own: a fresh save would put "libraryFolder" first and
    // "uiScale" near the end. "displayDefaults" holds a number where an object is expected.
    const auto file = writeSettingsFile (folder / "settings.json",
                                         "{\n  \"uiScale\": 1.5,\n  \"laterFeature\": { \"level\": 3, \"names\": [\"a\", \"b\"] },\n"
                                         "  \"libraryFolder\": \"/srv/refs\",\n  \"displayDefaults\": 5\n}\n");

    auto settings = Settings::loadFrom (file);
    EXPECT_TRUE (settings.displayDefaults.isVoid()) << "a non-object is not taken";
    settings.uiScale = 1.75f;
    ASSERT_TRUE (settings.saveTo (file));

    const auto text = file.loadFileAsString();
    // Keys that were in the file stay where they were, known or not. Known keys the file lacked
    // are added after them in the fixed order, so "keepCapturedAudio" follows "displayDefaults",
    // the last key of the original text.
    EXPECT_LT (keyPosition (text, "uiScale"), keyPosition (text, "laterFeature"));
    EXPECT_LT (keyPosition (text, "laterFeature"), keyPosition (text, "libraryFolder"));
    EXPECT_LT (keyPosition (text, "libraryFolder"), keyPosition (text, "displayDefaults"));
    EXPECT_LT (keyPosition (text, "displayDefaults"), keyPosition (text, "keepCapturedAudio"));
    EXPECT_LT (keyPosition (text, "vuCalibrationDb"), keyPosition (text, "streamingTargets"));

    // Parsed with JUCE directly rather than loaded through Settings, so the checks see what is on
    // disk before any default or clamp is applied.
    const auto reread = juce::JSON::parse (text);
    EXPECT_EQ ((int) reread["laterFeature"]["level"], 3);
    EXPECT_EQ (reread["laterFeature"]["names"][1].toString(), "b");
    EXPECT_EQ ((int) reread["displayDefaults"], 5) << "the unusable value is written back unchanged";
    EXPECT_DOUBLE_EQ ((double) reread["uiScale"], 1.75);
    EXPECT_EQ (reread["libraryFolder"].toString(), "/srv/refs");
}

// Each field gets a value other than its default, so one that is not written or not read back
// returns as the default and fails. The clamped numbers lie inside their ranges, otherwise the
// reload would change them. A new field needs a line in both halves of this test.
TEST (Settings, RoundTripOfEveryField)
{
    UserFoldersSandbox folder;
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
    // The quotes in the name check that strings are escaped when written. A single entry also
    // shows that a loaded list replaces the five defaults instead of adding to them.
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

// Two ways for a save to fail: its folder cannot be made, or the finished file cannot be put in
// place. Both must return false, and the second must also clear up after itself.
TEST (Settings, FailedSaveLeavesTheOldFile)
{
    UserFoldersSandbox folder;
    (folder / "blocker").replaceWithText ("a file where a folder should be");
    EXPECT_FALSE (Settings().saveTo (folder / "blocker/settings.json"));

    // A folder with contents in the target's place cannot be replaced by a file.
    (folder / "taken/settings.json").createDirectory();
    // The child file matters: an empty folder could be removed to make room for the new file, one
    // with contents cannot. Its text shows afterwards that the folder was left alone.
    ASSERT_TRUE ((folder / "taken/settings.json/keep").replaceWithText ("kept"));
    EXPECT_FALSE (Settings().saveTo (folder / "taken/settings.json"));
    EXPECT_EQ ((folder / "taken/settings.json/keep").loadFileAsString(), "kept");
    // Counts files and folders, hidden ones included. The one entry allowed is the folder named
    // settings.json.
    EXPECT_EQ ((folder / "taken").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file stays behind";
}

//==================================================================================================
// Files that other programs and people wrote

juce::File writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    // The length comes from the string object, not from a terminating NUL, so a text with a NUL
    // inside reaches the file complete.
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

// Built from pointer and length, so bytes after a NUL are kept and the result can be compared
// directly with the string a test wrote.
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return { static_cast<const char*> (data.getData()), data.getSize() };
}

// Saves write through temporary files whose names start with a dot, next to the target, so an
// empty result means that none of them was left behind.
juce::StringArray hiddenFiles (const juce::File& folder)
{
    juce::StringArray result;

    for (const auto& item : FileSafety::listFolder (folder))
        if (item.name.startsWithChar ('.'))
            result.add (item.name);

    return result;
}

class SettingsDamaged : public ::testing::TestWithParam<std::string>
{
};

// Loading a damaged file gives the defaults, and saving those would wipe out whatever could still
// be rescued by hand. The original must therefore be in the trash, byte for byte, once the save
// has gone through.
TEST_P (SettingsDamaged, FileGoesToTheTrashBeforeASaveReplacesIt)
{
    UserFoldersSandbox sandbox;
    const auto file = writeBytes (sandbox / "settings.json", GetParam());

    auto settings = Settings::loadFrom (file);
    EXPECT_TRUE (settings.document.isVoid());
    EXPECT_FLOAT_EQ (settings.uiScale, 1.0f);

    settings.uiScale = 1.25f;
    ASSERT_TRUE (settings.saveTo (file));
    EXPECT_FLOAT_EQ (Settings::loadFrom (file).uiScale, 1.25f);

    // The desktop trash keeps its files in Trash/files below the user's data folder. The name is
    // unchanged because the sandbox's trash was empty before.
    const auto trashed = sandbox.dataHome().getChildFile ("Trash/files/settings.json");
    ASSERT_TRUE (trashed.existsAsFile()) << "the damaged file can be got back";
    EXPECT_EQ (bytesOf (trashed), GetParam());

    // A second save replaces a file that parses: nothing more goes to the trash.
    ASSERT_TRUE (settings.saveTo (file));
    EXPECT_EQ (sandbox.dataHome().getChildFile ("Trash/files").getNumberOfChildFiles (juce::File::findFiles), 1);
}

// Each text fails to parse as one object. In the fourth, an 18-character object is followed by a
// NUL and a second brace, 20 bytes in all. The explicit length keeps those last two, and a reader
// that stopped at the NUL would wrongly accept the file. The last one is balanced but nested
// 100000 deep.
INSTANTIATE_TEST_SUITE_P (Settings, SettingsDamaged,
                          ::testing::Values (std::string ("{ \"uiScale\": 1.5, \"libraryFolder\": \"/srv/refs\" "),
                                             std::string ("{ \"uiScale\": 1.5,, }"), std::string ("[1, 2, 3]"),
                                             std::string ("{ \"uiScale\": 1.5 }\0{", 20),
                                             std::string (100000, '[') + std::string (100000, ']')));

// Spaces and line ends hold nothing worth getting back, so unlike a damaged file this one is
// simply overwritten. Not even the trash folder may appear.
TEST (Settings, BlankFileIsReplacedWithoutTrash)
{
    UserFoldersSandbox sandbox;
    const auto file = writeBytes (sandbox / "settings.json", " \r\n ");
    ASSERT_TRUE (Settings::loadFrom (file).saveTo (file));
    EXPECT_FALSE (sandbox.dataHome().getChildFile ("Trash").exists());
}

TEST (Settings, ABadByteSpoilsOnlyItsOwnCharacter)
{
    UserFoldersSandbox folder;
    // Raw UTF-8 as an editor writes it, one stray 0xFF in another value, a character beyond
    // U+FFFF as JUCE's writer escapes it, and a byte-order mark as Notepad writes one.
    const auto file = writeBytes (
        folder / "settings.json",
        "\xef\xbb\xbf{ \"libraryFolder\": \"/srv/M\xc3\xbcsik \xe6\x97\xa5\", \"note\": \"a\xff"
        "b\",\n"
        "  \"streamingTargets\": [ { \"name\": \"\\ud83c\\udfb5 Radio\", \"loudness\": -23, \"truePeak\": -1 } ] }");

    auto settings = Settings::loadFrom (file);
    // Neither the byte-order mark nor the stray byte may make the whole file count as damaged.
    ASSERT_TRUE (settings.document.isObject());
    EXPECT_EQ (settings.libraryFolder.getFullPathName(), juce::String::fromUTF8 ("/srv/M\xc3\xbcsik \xe6\x97\xa5"));
    // EF BF BD is U+FFFD, the replacement character, and it stands for the one bad byte while the
    // letters on both sides survive. The literal is split before the b because b is a hex digit
    // and would otherwise be drawn into the escape.
    EXPECT_EQ (settings.document["note"].toString(), juce::String::fromUTF8 ("a\xef\xbf\xbd"
                                                                             "b"));
    ASSERT_EQ (settings.streamingTargets.size(), 1u);
    EXPECT_EQ (settings.streamingTargets[0].name, juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5 Radio"));

    // Saved back as it was read, and read again the same.
    settings.uiScale = 1.5f;
    ASSERT_TRUE (settings.saveTo (file));
    const auto reread = Settings::loadFrom (file);
    EXPECT_EQ (reread.libraryFolder, settings.libraryFolder);
    EXPECT_EQ (reread.streamingTargets[0].name, settings.streamingTargets[0].name);
    EXPECT_FLOAT_EQ (reread.uiScale, 1.5f);
}

// A parser that calls itself for each level could run out of stack on such a file. The brackets
// are balanced and a usable scale comes before them, yet the file as a whole is refused and the
// defaults hold.
TEST (Settings, DeepNestingIsNotParsed)
{
    UserFoldersSandbox folder;
    const auto file = writeBytes (folder / "settings.json",
                                  "{ \"uiScale\": 1.5, \"deep\": " + std::string (100000, '[') + std::string (100000, ']') + " }");
    const auto settings = Settings::loadFrom (file);
    EXPECT_TRUE (settings.document.isVoid());
    EXPECT_FLOAT_EQ (settings.uiScale, 1.0f);
}

// A JSON text and the values expected for the five fields. Fields that the text does not mention
// are expected at their defaults.
struct NonFiniteCase
{
    const char* json;
    double captureTrimThreshold;
    float vuCalibrationDb;
    float uiScale;
    double lookaheadMs;
    float protectionLimitDb;
};

void PrintTo (const NonFiniteCase& c, std::ostream* os)
{
    *os << c.json;
}

class SettingsNonFinite : public ::testing::TestWithParam<NonFiniteCase>
{
};

// 1e999 is too large for a double and becomes infinity. Such a number is dropped on its own, while
// the rest of the file is still read.
TEST_P (SettingsNonFinite, NumbersThatAreNotFiniteCountAsMissing)
{
    UserFoldersSandbox folder;
    const auto& c = GetParam();
    auto settings = Settings::loadFrom (writeSettingsFile (folder / "settings.json", c.json));
    ASSERT_TRUE (settings.document.isObject());

    EXPECT_DOUBLE_EQ (settings.captureTrimThreshold, c.captureTrimThreshold);
    EXPECT_FLOAT_EQ (settings.vuCalibrationDb, c.vuCalibrationDb);
    EXPECT_FLOAT_EQ (settings.uiScale, c.uiScale);
    EXPECT_DOUBLE_EQ (settings.lookaheadMs, c.lookaheadMs);
    EXPECT_FLOAT_EQ (settings.protectionLimitDb, c.protectionLimitDb);

    // Covers the targets read from the file and, for rows without a list, the defaults.
    for (const auto& target : settings.streamingTargets)
    {
        EXPECT_TRUE (std::isfinite (target.loudness));
        EXPECT_TRUE (std::isfinite (target.truePeak));
    }

    // What is saved is JSON again.
    ASSERT_TRUE (settings.saveTo (folder / "settings.json"));
    // JSON has no way to write infinity or NaN. Had one reached the file, this load would refuse
    // it and the document would be void.
    EXPECT_TRUE (Settings::loadFrom (folder / "settings.json").document.isObject());
}

// An infinite value gives the default, not the nearest bound: the scale becomes 1 and not 2, the
// protection limit 0 and not 24. That differs from the text "nan" in the clamp table, which reads
// as 0 and is then clamped. The last row shows that a threshold of -50 is still read beside a
// target with infinite numbers.
INSTANTIATE_TEST_SUITE_P (
    Settings, SettingsNonFinite,
    ::testing::Values (NonFiniteCase { "{\"vuCalibrationDb\": 1e999, \"captureTrimThreshold\": -1e999}", -60.0, -18.0f, 1.0f, 1.0, 0.0f },
                       NonFiniteCase { "{\"uiScale\": 1e999, \"lookaheadMs\": -1e999, \"protectionLimitDb\": 1e999}", -60.0, -18.0f, 1.0f,
                                       1.0, 0.0f },
                       NonFiniteCase { "{\"uiScale\": \"inf\", \"vuCalibrationDb\": \"-1e999\"}", -60.0, -18.0f, 1.0f, 1.0, 0.0f },
                       NonFiniteCase { "{\"streamingTargets\": [ { \"name\": \"x\", \"loudness\": 1e999, \"truePeak\": -1e999 } ],"
                                       " \"captureTrimThreshold\": -50}",
                                       -50.0, -18.0f, 1.0f, 1.0, 0.0f }));

//==================================================================================================
// Several writers

TEST (Settings, SavesOfDifferentFieldsAllLand)
{
    // Both copies are loaded before either one saves, so each save after the first starts from a
    // copy that no longer matches the file.
    UserFoldersSandbox folder;
    const auto file = writeSettingsFile (folder / "settings.json", "{ \"laterFeature\": 7, \"uiScale\": 1.5 }");

    auto app = Settings::loadFrom (file);
    auto plugin = Settings::loadFrom (file);

    app.vuCalibrationDb = -20.0f;
    ASSERT_TRUE (app.saveTo (file));
    plugin.protectionLimitDb = -1.0f;
    // This copy still holds the old calibration of -18 while the file has -20. The save may write
    // only what this copy changed since it was loaded, so -20 has to stay.
    ASSERT_TRUE (plugin.saveTo (file));

    auto onDisk = Settings::loadFrom (file);
    EXPECT_FLOAT_EQ (onDisk.vuCalibrationDb, -20.0f) << "the plug-in's older copy did not undo the app's change";
    EXPECT_FLOAT_EQ (onDisk.protectionLimitDb, -1.0f);
    EXPECT_FLOAT_EQ (onDisk.uiScale, 1.5f);
    EXPECT_EQ ((int) onDisk.document["laterFeature"], 7);
    // Saving also works the other way: the object takes over what others wrote, so its next save
    // starts from the current file.
    EXPECT_FLOAT_EQ (plugin.vuCalibrationDb, -20.0f) << "a saved value holds what the file now holds";

    // One field saved by both: the last save wins, also when it sets the field back.
    app.uiScale = 2.0f;
    ASSERT_TRUE (app.saveTo (file));
    plugin.uiScale = 0.8f;
    ASSERT_TRUE (plugin.saveTo (file));
    EXPECT_FLOAT_EQ (Settings::loadFrom (file).uiScale, 0.8f);
    // 1.5 is the value this copy first loaded, but its last save wrote 0.8. Changes must be
    // measured from the last save, otherwise setting the field back would look like no change and
    // 0.8 would stay.
    plugin.uiScale = 1.5f;
    ASSERT_TRUE (plugin.saveTo (file));
    EXPECT_FLOAT_EQ (Settings::loadFrom (file).uiScale, 1.5f);
}

TEST (Settings, TwoProcessesSavingWhileAThirdReadsLoseNothing)
{
    UserFoldersSandbox folder;
    // Two keys are left for the peers to change. The others are markers: "laterFeature" is unknown
    // to Settings, and the folder and the -50 differ from the defaults, so a read that fell back
    // on defaults is noticed.
    const auto file = writeSettingsFile (folder / "settings.json",
                                         "{\n  \"laterFeature\": { \"level\": 3 },\n  \"libraryFolder\": \"/srv/refs\",\n"
                                         "  \"captureTrimThreshold\": -50,\n  \"uiScale\": 1.0,\n  \"vuCalibrationDb\": -18\n}");

    // Each peer runs in its own process, and the call waits for it to end, so it gets a thread of
    // its own while the test goes on reading. The file is captured by reference. That holds
    // because the futures are destroyed before it, and a future from std::async waits for its
    // thread.
    const auto churn = [&] (const char* field)
    {
        return std::async (
            std::launch::async,
            [&file, field] {
                return test::runCommand ({ ZIZIVEDI_TEST_LIBRARY_PEER, "settings-churn", file.getFullPathName(), field, "3000" });
            });
    };

    auto scaler = churn ("uiScale");
    auto calibrator = churn ("vuCalibrationDb");
    int reads = 0, failures = 0;
    juce::String firstFailure;

    // A wait of zero only asks for the state, so the loop keeps reading without a pause until both
    // peers are done.
    while (scaler.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready
           || calibrator.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
    {
        const auto settings = Settings::loadFrom (file);
        ++reads;

        // True when the file parsed and the keys that neither peer sets still have their first
        // values. A half-written file would give a void document, a lost merge a missing marker.
        const auto intact = settings.document.isObject() && (int) settings.document["laterFeature"]["level"] == 3
                            && settings.libraryFolder == juce::File ("/srv/refs") && settings.captureTrimThreshold == -50.0;

        // The increment sits behind the && so it counts intact reads out, and the text is built
        // for the first failure alone. The file is read a second time for that message, so its
        // text may be newer than the document shown beside it.
        if (! intact && failures++ == 0)
            firstFailure = juce::JSON::toString (settings.document, true) + " from " + file.loadFileAsString();
    }

    const auto scaled = scaler.get();
    const auto calibrated = calibrator.get();
    ASSERT_EQ (scaled.exitCode, 0) << scaled.output;
    ASSERT_EQ (calibrated.exitCode, 0) << calibrated.output;

    // Guards the test itself: with only a few reads, finding no failure would say little about
    // reading during a save.
    EXPECT_GT (reads, 100);
    EXPECT_EQ (failures, 0) << "of " << reads << " reads; the first read " << firstFailure;

    const auto last = Settings::loadFrom (file);
    // Each peer's output is taken as the last value it saved. Finding both values in the file
    // shows that neither peer's final save was undone by the other.
    EXPECT_FLOAT_EQ (last.uiScale, (float) scaled.output.trim().getDoubleValue()) << "each process's last save of its field stays";
    EXPECT_FLOAT_EQ (last.vuCalibrationDb, (float) calibrated.output.trim().getDoubleValue());
    EXPECT_TRUE (hiddenFiles (folder.root()).isEmpty()) << hiddenFiles (folder.root()).joinIntoString (", ");
}

// A killed process cannot clean up, so its temporary file stays. The folder is not emptied between
// rounds, so leftovers would pile up unless later saves removed them.
TEST (Settings, SavesKilledMidwayLeaveAtMostOneTemporaryFile)
{
    UserFoldersSandbox folder;
    const auto file = writeSettingsFile (folder / "settings.json", "{ \"laterFeature\": true }");
    // The fixed seed gives the same series of delays in every run. Where each kill lands still
    // depends on how fast the peer is.
    juce::Random random (7);
    int kills = 0, hits = 0, most = 0;

    // Thirty kills, and more until a few of them have hit a save in progress.
    for (; kills < 30 || (kills < 300 && hits < 3); ++kills)
    {
        juce::ChildProcess peer;
        ASSERT_TRUE (
            peer.start (juce::StringArray { ZIZIVEDI_TEST_LIBRARY_PEER, "settings-churn", file.getFullPathName(), "uiScale", "60000" }, 0));
        // Once the peer saves (a slow build starts it late), a kill at a random moment of its churn.
        const auto before = file.getLastModificationTime();
        // Waits for the first change of the file's time, at least two seconds if none comes, and
        // stops early if the peer has ended by itself.
        for (int wait = 0; wait < 1000 && file.getLastModificationTime() == before && peer.isRunning(); ++wait)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        // nextInt (20) gives 0 to 19, so the delay is 1 to 20 milliseconds, spreading the kills
        // over different stages of a save.
        std::this_thread::sleep_for (std::chrono::milliseconds (1 + random.nextInt (20)));
        peer.kill();
        // The folder may be listed only once the process is really gone, otherwise it could still
        // be writing while its files are counted.
        peer.waitForProcessToFinish (10000);
        const auto left = hiddenFiles (folder.root()).size();
        hits += left > 0 ? 1 : 0;
        most = std::max (most, left);
    }

    // Without a single hit the limit checked next would hold trivially, so the test fails rather
    // than pass for nothing.
    ASSERT_GT (hits, 0) << "no kill out of " << kills << " hit a save";
    EXPECT_LE (most, 1) << "each save removes what the killed ones left";
    const auto settings = Settings::loadFrom (file);
    // The key is unknown to Settings and was there from the start. Reading it back shows that
    // after all the kills the file still parses and nothing was lost from it.
    EXPECT_TRUE ((bool) settings.document["laterFeature"]);

    // One left by an earlier version, long ago.
    const auto earlier = writeSettingsFile (folder / ".settings_temp9f.json", "{}");
    // utimensat takes the access time first and the modification time second. Both are set far
    // back so the file does not look like one that a running save has just made.
    const struct timespec longAgo[2] = { { 1600000000, 0 }, { 1600000000, 0 } };
    ASSERT_EQ (::utimensat (AT_FDCWD, earlier.getFullPathName().toRawUTF8(), longAgo, 0), 0);

    // Nothing was changed between this load and save, and the old leftover has to be gone all the
    // same.
    ASSERT_TRUE (Settings::loadFrom (file).saveTo (file));
    EXPECT_TRUE (hiddenFiles (folder.root()).isEmpty());
}

} // namespace
} // namespace zizivedi
