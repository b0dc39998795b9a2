/*
 * Drives NewReferenceSheet through its controls and checks its state, its layout and what reaches
 * the library. SheetOwner places the sheet in a parent component over a real library service and
 * logs the callbacks, so a test can check both which ones came and in what order. A usual test
 * opens a file or a capture, which starts an analysis job, waits for that job at the service,
 * calls poll() so that the sheet takes up the result, and then commits or closes. The sheet gives
 * up its job id on commit, so tests that follow the job further must read the id beforehand. The
 * last test puts the parent on the desktop to check the keyboard focus.
 */
#include "ui/common/NewReferenceSheet.h"
#include "support/MouseEvents.h"

#include "support/FakeEditorModel.h"
#include "support/LibraryServiceFixture.h"
#include "support/TestSignals.h"
#include "ui/common/Palette.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace zizivedi
{
namespace
{
constexpr double rate = 44100.0;

/** A 16-bit stereo WAV of seeded pink noise. */
juce::File writeWav (const juce::File& file, double seconds, std::uint32_t seed = 7)
{
    // A given seed yields the same audio each time, so tests that need files with different
    // contents must pass different seeds.
    EXPECT_TRUE (test::writeWav (file, test::pinkNoise (seed, seconds, rate, 0.0f, 2.0f), rate, 16));
    return file;
}

/** A sheet over the real service of a sandboxed fake model, wired as the plug-in wires it;
    every callback is logged in order. */
struct SheetOwner
{
    // The sheet is added without being made visible, since opening it is what must show it. The
    // log entries carry the job id, so a test can tell whose commit it sees.
    SheetOwner()
    {
        sheet.setLookAndFeel (&look);
        parent.setSize (900, 700);
        parent.addChildComponent (sheet);
        sheet.setBounds (parent.getLocalBounds());
        sheet.onCommitted = [this] (int id) { log.add ("committed " + juce::String (id)); };
        sheet.onClosed = [this] { log.add ("closed"); };
        sheet.onCancelled = [this] { log.add ("cancelled"); };
    }

    ~SheetOwner() { sheet.setLookAndFeel (nullptr); }

    LibraryService& service() { return model.getLibraryService(); }
    const Library& library() { return service().getLibrary(); }
    juce::File audio (const juce::String& name, double seconds, std::uint32_t seed = 7)
    {
        return writeWav (files.get().getChildFile (name), seconds, seed);
    }

    /** A stored reference in a folder of the library, indexed. */
    void store (const juce::String& id, const juce::String& name, const juce::String& folder, const juce::String& colour,
                const juce::String& hash = {}, juce::int64 size = 0)
    {
        // An entry with no hash and a size of 0 serves the tests of names and colours; the
        // duplicate test passes the real values of a file. The rescan at the end is needed because
        // the file is written past the service, which would not know of it otherwise.
        auto curve = test::makeStoredCurve (id, name);
        curve.colour = colour;
        curve.sourceHash = hash;
        curve.sourceSize = size;
        test::writeStoredCurve (library().fileFor (name, folder), curve);
        service().rescanLibrary();
    }

    // Calls the timer's handler directly, so the sheet takes up the job's state now and the test
    // need not wait for the next tick.
    void poll() { sheet.timerCallback(); }

    // Asks the service, not the sheet, so it also works after the sheet has let go of the job. A
    // job the service does not know never meets the condition, and the wait then ends with false
    // at the timeout.
    bool waitForJob (int job, const std::function<bool (const LibraryService::JobInfo&)>& condition, int timeoutMs = 60000)
    {
        return test::runLoopUntil (
            [&]
            {
                const auto info = service().jobInfo (job);
                return info.has_value() && condition (*info);
            },
            timeoutMs);
    }

    // The sheet refers to the service and the look, so both are declared before it and outlive it.
    test::FakeEditorModel model;
    ZizivediLookAndFeel look;
    test::TempFolder files;
    juce::Component parent;
    NewReferenceSheet sheet { model.getLibraryService(), "Make it the active reference when ready" };
    juce::StringArray log;
};

TEST (NewReferenceSheet, ShortFileStartsNoJob)
{
    SheetOwner owner;
    owner.sheet.openForFile (owner.audio ("Short.wav", 5.0));

    // The sheet keeps the bare reason here; the hint to use Change... is added when it paints.
    EXPECT_EQ (owner.sheet.getFileError(), "This file is shorter than 10 seconds, too short to show a tonal balance. Pick a whole track.");
    EXPECT_EQ (owner.sheet.getJobId(), 0);
    // Without an analysis there is no progress box, and the card is 48 px lower than the usual
    // 486.
    EXPECT_EQ (owner.sheet.getCardBounds().getHeight(), 486 - 48);
    EXPECT_FALSE (owner.sheet.getAddButton().isEnabled());
    EXPECT_EQ (owner.sheet.getAddButton().getButtonText(), "Add reference");
    EXPECT_TRUE (owner.sheet.getProgressBounds().isEmpty());

    // The handlers are called directly, so they run even though the button is disabled. Neither
    // way of confirming may commit or close the sheet without a job.
    owner.sheet.getTitleEditor().onReturnKey();
    owner.sheet.getAddButton().onClick();
    EXPECT_TRUE (owner.log.isEmpty());
    EXPECT_TRUE (owner.sheet.isVisible());
}

TEST (NewReferenceSheet, LayoutOfTheUsualCard)
{
    SheetOwner owner;
    owner.sheet.openForFile (owner.audio ("Track.wav", 12.0));
    auto& sheet = owner.sheet;
    const auto card = sheet.getCardBounds();

    // The card is centred in 900 by 700: (900 - 440) / 2 is 230 and (700 - 486) / 2 is 107.
    EXPECT_EQ (card, juce::Rectangle<int> (230, 107, 440, 486));
    EXPECT_EQ (sheet.getFooterBounds().getHeight(), 28);
    EXPECT_EQ (sheet.getCloseButton().getBounds(), juce::Rectangle<int> (card.getX() + 398, card.getY() + 16, 24, 24));
    // The right edge is at 232 + 190 = 422, the same as that of the close button at 398 + 24,
    // which leaves 18 px to the edge of the card.
    EXPECT_EQ (sheet.getAddButton().getBounds(), juce::Rectangle<int> (card.getX() + 232, card.getBottom() - 16 - 34, 190, 34));
    EXPECT_EQ (sheet.getSwatchBounds (1).getX(), card.getX() + 121);
    // The message loop has not run since the file was opened, so the sheet's timer has not fired
    // and the caption is still the one for a running analysis.
    EXPECT_EQ (sheet.getAddButton().getButtonText(), "Add now, keep analyzing");
    EXPECT_TRUE (sheet.getAddButton().isEnabled());
    EXPECT_EQ (sheet.getTitleEditor().getText(), "Track");
    EXPECT_EQ (sheet.getFolderBox().getItemText (0), "Top level");
    EXPECT_EQ (sheet.getFolderBox().getSelectedId(), 1);

    // A sheet lower than the card: the card is 20 px less, the buttons stay at the bottom.
    sheet.setSize (900, 300);
    // A height of 300 leaves 280 for the card with 10 px above and below, so its bottom edge is at
    // 290.
    EXPECT_EQ (sheet.getCardBounds(), juce::Rectangle<int> (230, 10, 440, 280));
    EXPECT_EQ (sheet.getAddButton().getBottom(), 290 - 16);
    sheet.setSize (900, 700);
    sheet.getCloseButton().onClick();
}

// The sheet polls its analysis at 20 Hz while it runs, and not once it has ended or when none runs.
TEST (NewReferenceSheet, PollsOnlyWhileTheAnalysisRuns)
{
    SheetOwner owner;
    owner.sheet.openForFile (owner.audio ("Track.wav", 12.0));
    const auto job = owner.sheet.getJobId();
    ASSERT_NE (job, 0);
    EXPECT_TRUE (owner.sheet.isTimerRunning());

    ASSERT_TRUE (owner.waitForJob (job, [] (const auto& info) { return info.finished; }));
    // The sheet's own timer may or may not have seen the end during the wait; this call settles
    // it.
    owner.poll();
    EXPECT_FALSE (owner.sheet.isTimerRunning());
    EXPECT_TRUE (owner.sheet.getAddButton().isEnabled());
    EXPECT_TRUE (owner.sheet.isVisible()) << "the sheet waits for the name, without polling";

    owner.sheet.openForFile (owner.audio ("Short.wav", 5.0));
    ASSERT_EQ (owner.sheet.getJobId(), 0);
    // A tick with no job must not start the timer again.
    owner.poll();
    EXPECT_FALSE (owner.sheet.isTimerRunning());
    owner.sheet.getCloseButton().onClick();
}

TEST (NewReferenceSheet, CommitWhileAnalysingSavesWhenTheAnalysisEnds)
{
    SheetOwner owner;
    // The folder has to exist before the sheet opens, so that the box lists it as id 2, after the
    // top level with id 1.
    ASSERT_TRUE (owner.service().createFolder ("Mixes"));
    // Four minutes of audio keep the analysis busy long enough for a commit to land in the middle
    // of it.
    const auto file = owner.audio ("Long take.wav", 240.0);
    owner.sheet.openForFile (file);
    const auto job = owner.sheet.getJobId();
    ASSERT_NE (job, 0);

    ASSERT_TRUE (owner.waitForJob (job, [] (const auto& info) { return info.progress >= 0.3; }));
    owner.poll();
    // A snapshot taken just before the controls are used, checked below to prove that the commit
    // came before the end.
    const auto atCommit = owner.service().jobInfo (job);

    // The blanks around the name must be gone in the stored entry.
    owner.sheet.getTitleEditor().setText ("  Chosen name ", true);
    owner.sheet.getFolderBox().setSelectedId (2, juce::sendNotificationSync);
    const auto swatch = owner.sheet.getSwatchBounds (4).getCentre().toFloat();
    // The swatches are areas of the sheet and not child components, so the click goes to the
    // sheet's own mouse handler.
    owner.sheet.mouseUp (test::mouseEventAt (owner.sheet, swatch));
    EXPECT_EQ (owner.sheet.getColour(), "#E8B468");

    owner.sheet.getAddButton().onClick();
    EXPECT_EQ (owner.log, juce::StringArray ("committed " + juce::String (job), "closed"));
    EXPECT_FALSE (owner.sheet.isVisible());
    // The sheet has handed the job over, but the service goes on with it; from here the test
    // follows it by the id read earlier.
    EXPECT_EQ (owner.sheet.getJobId(), 0);
    EXPECT_FALSE (owner.sheet.isTimerRunning());
    if (atCommit.has_value())
    {
        EXPECT_FALSE (atCommit->finished) << "the analysis ended before the commit; the test file is too short";
    }

    // An error ends the wait too, so a failed save is reported with its message and not as a
    // timeout.
    ASSERT_TRUE (owner.waitForJob (
        job, [] (const auto& info) { return info.committed || info.error.isNotEmpty(); }, 120000));
    const auto info = *owner.service().jobInfo (job);
    ASSERT_TRUE (info.error.isEmpty()) << info.error;
    const auto* entry = owner.library().find (info.referenceId);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->name, "Chosen name");
    EXPECT_EQ (entry->folder, "Mixes");
    EXPECT_EQ (entry->colour.toUpperCase(), "#E8B468");
    EXPECT_TRUE (info.commit.reveal);
    EXPECT_FALSE (info.commit.replaceSameName);
}

TEST (NewReferenceSheet, ReopeningAndClosingCancelTheJob)
{
    SheetOwner owner;
    // Different seeds give the two files different contents.
    const auto a = owner.audio ("A.wav", 60.0, 1), b = owner.audio ("B.wav", 60.0, 2);

    owner.sheet.openForFile (a);
    const auto first = owner.sheet.getJobId();
    owner.sheet.openForFile (b);
    const auto second = owner.sheet.getJobId();
    EXPECT_NE (first, second);
    // Opening another file drops the first job from the service, so no unneeded analysis keeps
    // running.
    EXPECT_FALSE (owner.service().jobInfo (first).has_value());
    EXPECT_TRUE (owner.service().jobInfo (second).has_value());

    owner.sheet.getCloseButton().onClick();
    EXPECT_FALSE (owner.service().jobInfo (second).has_value());
    // Reopening adds nothing to the log, and closing the file variant reports "closed" without
    // "cancelled".
    EXPECT_EQ (owner.log, juce::StringArray ("closed"));
    EXPECT_FALSE (owner.sheet.isVisible());
}

TEST (NewReferenceSheet, CaptureVariant)
{
    SheetOwner owner;
    const auto kept = owner.audio ("capture-0001.wav", 30.0);
    NewReferenceSheet::CaptureDetails details;
    details.sourceApp = "Music";
    details.keptSeconds = 29.6;
    // This name becomes the title in place of the one from the audio file, capture-0001.
    details.name = "Captured song";

    owner.sheet.openForCapture (kept, details);
    EXPECT_TRUE (owner.sheet.isCaptureVariant());
    EXPECT_FALSE (owner.sheet.getChangeButton().isVisible());
    EXPECT_EQ (owner.sheet.getCancelButton().getButtonText(), "Discard");
    EXPECT_EQ (owner.sheet.getAddButton().getButtonText(), "Save now, keep analyzing");
    EXPECT_EQ (owner.sheet.getTitleEditor().getText(), "Captured song");
    const auto first = owner.sheet.getJobId();

    owner.sheet.getCancelButton().onClick();
    // The order matters to an owner: the discard is reported before the sheet says that it has
    // closed.
    EXPECT_EQ (owner.log, juce::StringArray ("cancelled", "closed"));
    EXPECT_FALSE (owner.service().jobInfo (first).has_value());
    EXPECT_FALSE (owner.sheet.isCaptureVariant());

    owner.log.clear();
    LibraryService::Commit seen;
    // The hook receives the commit by reference, before it goes to the service, and may add to it.
    // The copy in seen is taken before the additions, so it shows what the sheet itself filled in.
    owner.sheet.onPrepareCommit = [&] (LibraryService::Commit& c)
    {
        owner.log.add ("prepare");
        seen = c;
        c.captureApp = details.sourceApp;
        c.capturePath = kept.getFullPathName();
    };
    owner.sheet.openForCapture (kept, details);
    const auto job = owner.sheet.getJobId();
    ASSERT_TRUE (owner.waitForJob (job, [] (const auto& info) { return info.finished; }));
    owner.poll();
    EXPECT_EQ (owner.sheet.getAddButton().getButtonText(), "Save reference");
    // Return in the name field commits just as the button does.
    owner.sheet.getTitleEditor().onReturnKey();

    EXPECT_EQ (owner.log, juce::StringArray ("prepare", "committed " + juce::String (job), "closed"));
    EXPECT_EQ (seen.title, "Captured song");
    EXPECT_EQ (seen.colour, "#7D9CFF");
    EXPECT_TRUE (owner.waitForJob (job, [] (const auto& info) { return info.committed; }));
    // The value set in the hook has arrived at the service, which shows that the sheet passes on
    // the changed commit and not an earlier copy.
    EXPECT_EQ (owner.service().jobInfo (job)->commit.captureApp, "Music");

    // In the file variant the owner's hook is not called.
    owner.log.clear();
    // The hook is still set at this point, so its absence from the log is due to the file variant.
    owner.sheet.openForFile (kept);
    ASSERT_TRUE (owner.waitForJob (owner.sheet.getJobId(), [] (const auto& info) { return info.finished; }));
    owner.poll();
    owner.sheet.getAddButton().onClick();
    EXPECT_FALSE (owner.log.contains ("prepare"));
}

TEST (NewReferenceSheet, ColourPreselection)
{
    // Builds the code as the sheet writes it: a hash sign and six upper-case digits, without the
    // alpha part.
    const auto code = [] (int i) { return "#" + Palette::referenceColours[(size_t) i].toDisplayString (false).toUpperCase(); };

    SheetOwner owner;
    const auto file = owner.audio ("Track.wav", 12.0);
    owner.sheet.openForFile (file);
    EXPECT_EQ (owner.sheet.getColour(), code (0));
    owner.sheet.getCloseButton().onClick();

    owner.store ("a", "One", {}, code (0).toLowerCase());
    // With colours 0 and 2 taken, the first free one is 1; once 1 is stored as well, the choice
    // moves on to 3.
    owner.store ("b", "Two", {}, code (2));
    owner.sheet.openForFile (file);
    EXPECT_EQ (owner.sheet.getColour(), code (1)) << "a lower-case colour counts as used";
    owner.sheet.getCloseButton().onClick();

    owner.store ("c", "Three", {}, code (1));
    owner.sheet.openForFile (file);
    EXPECT_EQ (owner.sheet.getColour(), code (3));
    owner.sheet.getCloseButton().onClick();

    // Takes the remaining colours 3 to 6. With none left free, the choice falls back to the first.
    for (int i = 3; i < 7; ++i)
        owner.store ("x" + juce::String (i), "Ref " + juce::String (i), {}, code (i));
    owner.sheet.openForFile (file);
    EXPECT_EQ (owner.sheet.getColour(), code (0)) << "all seven in use";
    owner.sheet.getCloseButton().onClick();
}

TEST (NewReferenceSheet, NameClash)
{
    SheetOwner owner;
    owner.store ("s", "Song", {}, "#7D9CFF");
    owner.sheet.openForFile (owner.audio ("Song.wav", 12.0));
    auto& sheet = owner.sheet;
    auto type = [&] (const juce::String& text)
    {
        // Running the loop for a moment lets the sheet react to the text before the test looks at
        // it.
        sheet.getTitleEditor().setText (text, true); // the change message is delivered later
        test::runLoopFor (30);
    };

    EXPECT_TRUE (sheet.getReplaceLink().isVisible());
    // The notice adds 30 px to the usual 486, and answering it takes them away again.
    EXPECT_EQ (sheet.getCardBounds().getHeight(), 516);
    EXPECT_EQ (sheet.getTitleEditor().findColour (juce::TextEditor::outlineColourId), Palette::yellow);

    sheet.getReplaceLink().onClick();
    EXPECT_TRUE (sheet.isReplacingExisting());
    EXPECT_FALSE (sheet.getReplaceLink().isVisible());
    EXPECT_EQ (sheet.getCardBounds().getHeight(), 486);
    EXPECT_NE (sheet.getTitleEditor().findColour (juce::TextEditor::outlineColourId), Palette::yellow);

    // The trailing blank does not count, so the name still clashes. The earlier answer is dropped
    // because it was given for the text as it stood then.
    type ("Song "); // typing checks again
    EXPECT_FALSE (sheet.isReplacingExisting());
    EXPECT_TRUE (sheet.getReplaceLink().isVisible());

    type ("Other");
    EXPECT_FALSE (sheet.getReplaceLink().isVisible());
    type ("song");
    EXPECT_TRUE (sheet.getReplaceLink().isVisible()) << "names compare ignoring case";

    sheet.getFolderBox().setSelectedId (NewReferenceSheet::newFolderId, juce::sendNotificationSync);
    EXPECT_TRUE (sheet.isNewFolderMode());
    EXPECT_FALSE (sheet.getReplaceLink().isVisible()) << "no clash check in new-folder mode";
    EXPECT_TRUE (sheet.getFolderNameEditor().isVisible());
    // The field for the folder name adds 42 px to the usual 486, and the notice's 30 px are gone
    // because the clash is not checked here.
    EXPECT_EQ (sheet.getCardBounds().getHeight(), 528);
    // Nothing has been typed into the field, so the default name applies.
    EXPECT_EQ (sheet.folderName(), "New folder");

    // Going back to the top level runs the check again; the name is still "song" there.
    sheet.getFolderBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (sheet.getReplaceLink().isVisible());
    sheet.getCloseButton().onClick();
}

TEST (NewReferenceSheet, EmptyNewFolderNameSavesIntoNewFolder)
{
    SheetOwner owner;
    owner.sheet.openForFile (owner.audio ("Track.wav", 12.0));
    // The id is read before the commit, after which the sheet reports 0.
    const auto job = owner.sheet.getJobId();
    owner.sheet.getFolderBox().setSelectedId (NewReferenceSheet::newFolderId, juce::sendNotificationSync);
    owner.sheet.getAddButton().onClick();

    ASSERT_TRUE (owner.waitForJob (job, [] (const auto& info) { return info.committed || info.error.isNotEmpty(); }));
    const auto info = *owner.service().jobInfo (job);
    ASSERT_TRUE (info.error.isEmpty()) << info.error;
    // The name shown for an empty field must also be the folder that is really used on disk.
    EXPECT_EQ (owner.library().find (info.referenceId)->folder, "New folder");
}

TEST (NewReferenceSheet, DuplicateNotice)
{
    SheetOwner owner;
    const auto file = owner.audio ("Track.wav", 12.0);
    const auto described = owner.service().describeAudioFile (file);
    // The stored name differs from the file's name, so the extra height below comes from the
    // matching hash and size and not from a name clash.
    owner.store ("d", "Earlier take", {}, "#7D9CFF", described.hash, described.size);

    owner.sheet.openForFile (file);
    EXPECT_EQ (owner.sheet.getCardBounds().getHeight(), 516);
    owner.sheet.getCloseButton().onClick();

    NewReferenceSheet::CaptureDetails details;
    details.name = "Capture";
    // The same audio is used again, so what differs is the variant alone.
    owner.sheet.openForCapture (file, details);
    EXPECT_EQ (owner.sheet.getCardBounds().getHeight(), 486) << "a capture never shows the duplicate notice";
    owner.sheet.getCancelButton().onClick();
}

TEST (NewReferenceSheet, RefusedNewFolderWritesNothingOutsideTheRoot)
{
    SheetOwner owner;
    const auto file = owner.audio ("Track.wav", 12.0);
    const auto root = owner.library().root;
    // A random name keeps something left by another run from being mistaken for output of this
    // test.
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("zz-sheet-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

    // One name that starts with a dot, one that climbs up with "..", and one absolute path to a
    // place outside the library.
    for (const auto& folder : { juce::String (".hidden"), juce::String ("a/../b"), outside.getFullPathName() })
    {
        owner.sheet.openForFile (file);
        const auto job = owner.sheet.getJobId();
        owner.sheet.getFolderBox().setSelectedId (NewReferenceSheet::newFolderId, juce::sendNotificationSync);
        owner.sheet.getFolderNameEditor().setText (folder, true);
        owner.sheet.getAddButton().onClick();
        // The sheet reports the commit as soon as it hands it over; the refusal comes later, as an
        // error of the job. The log is not cleared between the rounds, so the check asks for this
        // round's id.
        EXPECT_TRUE (owner.log.contains ("committed " + juce::String (job))) << folder;

        // A commit or an error alone is not enough: the wait also needs the analysis to have
        // ended.
        ASSERT_TRUE (owner.waitForJob (job, [] (const auto& info) { return info.finished && (info.committed || info.error.isNotEmpty()); }))
            << folder;
        const auto info = *owner.service().jobInfo (job);
        EXPECT_FALSE (info.committed) << folder;
        EXPECT_TRUE (info.error.isNotEmpty()) << folder;
        EXPECT_EQ (info.commit.folder, folder) << "the commit names the folder as typed";
    }

    EXPECT_FALSE (outside.exists());
    EXPECT_FALSE (root.getParentDirectory().getChildFile ("b").exists());
    EXPECT_FALSE (root.getChildFile (".hidden").exists());
    EXPECT_TRUE (owner.library().entries.empty());
}

TEST (NewReferenceSheet, ChooserSeam)
{
    SheetOwner owner;
    const auto a = owner.audio ("A.wav", 12.0, 1), b = owner.audio ("B.wav", 12.0, 2);
    juce::File answer, start;
    juce::String title, pattern;
    // Stands in for the system dialog: it records what it was asked and replies at once. Since
    // answer is captured by reference, assigning to it sets the reply for the next call, and an
    // empty file means that the user cancelled.
    owner.sheet.chooser.launch = [&] (const juce::String& t, const juce::File& s, const juce::String& p, int, FileChooserSeam::Done done)
    {
        title = t;
        start = s;
        pattern = p;
        done (answer);
    };

    owner.sheet.chooseFile(); // cancelled while hidden: stays hidden
    EXPECT_FALSE (owner.sheet.isVisible());
    EXPECT_EQ (title, "Choose a reference track");
    EXPECT_EQ (pattern, "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.m4a;*.mp4;*.m4b;*.aac");
    EXPECT_EQ (start, juce::File::getSpecialLocation (juce::File::userMusicDirectory));

    answer = a;
    owner.sheet.chooseFile();
    EXPECT_TRUE (owner.sheet.isVisible());
    EXPECT_EQ (owner.sheet.getTitleEditor().getText(), "A");

    answer = b;
    owner.sheet.getChangeButton().onClick();
    // The dialog now starts where the current file lies, not in the music folder as it did the
    // first time.
    EXPECT_EQ (start, a.getParentDirectory());
    EXPECT_EQ (owner.sheet.getTitleEditor().getText(), "B");
    owner.sheet.getCloseButton().onClick();

    // Holds the reply beyond the inner block, so it can be sent after the sheet has been
    // destroyed, as when a dialog outlives its owner.
    FileChooserSeam::Done later;
    {
        NewReferenceSheet gone (owner.service(), "x");
        gone.chooser.launch = [&] (const juce::String&, const juce::File&, const juce::String&, int, FileChooserSeam::Done done)
        { later = std::move (done); };
        gone.chooseFile();
    }
    later (a); // the sheet is gone: nothing happens
}

TEST (NewReferenceSheet, HomeShortenedWhereverItOccurs)
{
    struct Case
    {
        const char* path;
        const char* home;
        const char* expected;
    };
    // The home path is replaced only where it ends at a separator or at the end of the text, so
    // /home/al is left alone inside /home/alice. It may occur further in and more than once:
    // "/home/al/x/home/al/y" becomes "~/x/~/y". A slash at the end of the home path makes no
    // difference, and an empty home or "/" changes nothing.
    const Case cases[] {
        { "/home/al/Music/Zizivedi", "/home/al", "~/Music/Zizivedi" },
        { "/home/alice/Music/Zizivedi", "/home/al", "/home/alice/Music/Zizivedi" },
        { "/data/home/al/x", "/home/al", "/data/~/x" },
        { "/home/al/x/home/al/y", "/home/al/", "~/x/~/y" },
        { "/home/al/x/home/alice/home/al", "/home/al", "~/x/home/alice/~" },
        { "/home/al", "/home/al", "~" },
        { "/x", "", "/x" },
        { "/x", "/", "/x" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (abbreviateHomePath (c.path, c.home), c.expected) << c.path;
}

} // namespace
} // namespace zizivedi

namespace zizivedi
{
namespace
{

// On a window: the sheet takes the focus into its name field, takes it back from what lies behind
// (a window that regains the focus restores the last focused button), and keys reach only the sheet.
TEST (NewReferenceSheetKeyboard, TheNameFieldKeepsTheFocusAndNoKeyReachesBehind)
{
    SheetOwner owner;
    juce::TextButton behind ("Add reference");
    int behindClicks = 0;
    behind.onClick = [&] { ++behindClicks; };
    // Index 0 puts the button at the back, behind the sheet.
    owner.parent.addAndMakeVisible (behind, 0);
    behind.setBounds (10, 10, 120, 30);
    // Keyboard focus needs a real window, which the other tests do without.
    owner.parent.addToDesktop (0);
    owner.parent.setVisible (true);
    auto* peer = owner.parent.getPeer();
    ASSERT_NE (peer, nullptr);
    behind.grabKeyboardFocus();
    // The focus may arrive late, so each round asks for it again; the comma expression then gives
    // false to keep waiting. Where no window can get the focus, the test is skipped and does not
    // fail.
    if (! test::runLoopUntil ([&] { return behind.hasKeyboardFocus (false) || (behind.grabKeyboardFocus(), false); }, 3000))
        GTEST_SKIP() << "the window never got the keyboard focus";

    owner.sheet.openForFile (owner.audio ("Song.wav", 12.0));
    auto& title = owner.sheet.getTitleEditor();
    EXPECT_TRUE (title.hasKeyboardFocus (false));
    // The whole name is selected, so typing replaces it.
    EXPECT_EQ (title.getHighlightedText(), title.getText());

    // Plays the part of a window that gives the focus back to the button; the sheet must fetch it
    // again while the loop runs.
    behind.grabKeyboardFocus();
    ASSERT_TRUE (test::runLoopUntil ([&] { return title.hasKeyboardFocus (false); }, 2000)) << "focus went behind the sheet";

    // Keys go in through the window's peer and so take the normal route to whatever has the focus.
    // A focused button would count Return as a click.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    peer->handleKeyPress (juce::KeyPress ('n', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ (behindClicks, 0);
    // Checked before the message loop runs again, so anything the field has posted is still
    // waiting.
    EXPECT_TRUE (owner.sheet.isVisible());

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (test::runLoopUntil ([&] { return ! owner.sheet.isVisible(); }, 2000)); // the field posts its Esc
    EXPECT_TRUE (owner.log.contains ("closed") || owner.log.contains ("cancelled")) << owner.log.joinIntoString (", ");
    EXPECT_EQ (behindClicks, 0);
    // Takes the window down before the button and the owner are destroyed.
    owner.parent.removeFromDesktop();
}

} // namespace
} // namespace zizivedi
