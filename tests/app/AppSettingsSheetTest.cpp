/*
 * Drives the settings sheet without a window on screen: which trim threshold segment a stored
 * level selects, where the card's parts lie, what a click saves and when the sheet asks to close.
 * SheetOwner puts the sheet on a sandboxed library service, so a click travels through the sheet
 * into the service and on into the settings file, which saved() reads back. A recorder stands in
 * for the folder chooser, and the tests call its stored callback to play the user's choice.
 */
#include "app/AppSettingsSheet.h"

#include "support/LibraryServiceFixture.h"
#include "support/MouseEvents.h"
#include "support/TestSupport.h"
#include "ui/common/Fonts.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

namespace zizivedi::app
{
namespace
{

/** A sheet over a 1240 × 780 parent on the real service of a sandboxed user; its folder chooser
    is recorded instead of shown. */
struct SheetOwner
{
    SheetOwner()
    {
        // Members are built before this body runs, so the sandbox is in place when the service is
        // fetched.
        service = LibraryService::instance();
        sheet = std::make_unique<AppSettingsSheet> (*service);
        sheet->setLookAndFeel (&look);
        parent.setSize (1240, 780);
        parent.addChildComponent (*sheet);
        sheet->setBounds (parent.getLocalBounds());
        sheet->onClose = [this] { ++closes; };
        // The callback keeps a pointer to this object, so a SheetOwner must stay where it was
        // built. The sheet gets its answer when a test calls chosen, which may be called again to
        // play another choice.
        sheet->getChooser().launch =
            [this] (const juce::String& title, const juce::File& start, const juce::String&, int flags, FileChooserSeam::Done done)
        {
            chooserTitle = title;
            chooserStart = start;
            chooserFlags = flags;
            chosen = std::move (done);
        };
    }

    // The sheet goes first: it was built on the service, and JUCE wants no component to hold a
    // look-and-feel that is being destroyed. The sandbox, declared first, outlives them all.
    ~SheetOwner()
    {
        sheet->setLookAndFeel (nullptr);
        sheet = nullptr;
        service = nullptr;
    }

    /** The settings as a fresh reader of "settings.json" sees them. */
    Settings saved() const { return Settings::loadFrom (sandbox.settingsFile()); }

    // The service takes a whole Settings object, so the current one is read, edited and handed
    // back; fields the change doesn't touch keep their values.
    void apply (const std::function<void (Settings&)>& change)
    {
        auto settings = service->getSettings();
        change (settings);
        service->applySettings (settings);
    }

    test::ServiceSandbox sandbox;
    test::TempFolder files;
    std::shared_ptr<LibraryService> service;
    ZizivediLookAndFeel look;
    juce::Component parent;
    std::unique_ptr<AppSettingsSheet> sheet;
    int closes = 0;
    juce::String chooserTitle;
    juce::File chooserStart;
    int chooserFlags = 0;
    FileChooserSeam::Done chosen;
};

// The nearest segment wins and a tie goes to the higher level: -65 lies 5 from both -70 and -60
// and gives index 1. Levels beyond the ends take the end segment, so -90 gives 0 and -20 gives 2.
TEST (AppSettingsSheet, ThresholdSegmentFromTheSetting)
{
    struct Case
    {
        double dBFS;
        int index;
    };

    for (const auto& c : { Case { -70, 0 }, Case { -60, 1 }, Case { -50, 2 }, Case { -65, 1 }, Case { -90, 0 }, Case { -20, 2 },
                           Case { -55, 2 }, Case { -75, 0 }, Case { -64.9, 1 } })
        EXPECT_EQ (AppSettingsSheet::thresholdIndexFor (c.dBFS), c.index) << c.dBFS;

    SheetOwner owner;
    const auto minus = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    juce::StringArray expected;
    expected.add (minus + "70");
    expected.add (minus + "60");
    expected.add (minus + "50 dBFS");
    EXPECT_EQ (owner.sheet->getThreshold().items.joinIntoString ("|"), expected.joinIntoString ("|"));

    for (const auto& c : { Case { -65, 1 }, Case { -90, 0 }, Case { -20, 2 } })
    {
        owner.apply ([&] (Settings& s) { s.captureTrimThreshold = c.dBFS; });
        owner.sheet->open();
        EXPECT_EQ (owner.sheet->getThreshold().selected, c.index) << c.dBFS;
    }
}

TEST (AppSettingsSheet, LayoutOfTheCard)
{
    SheetOwner owner;
    auto& sheet = *owner.sheet;
    // The card is centred in the 1240 x 780 parent: (1240 - 520) / 2 = 360 and (780 - 330) / 2 =
    // 225. The folder box runs from 18 to 502 inside it, and the close and Done buttons end at 502
    // too.
    const int cx = 360, cy = 225;
    EXPECT_EQ (sheet.getCard(), juce::Rectangle<int> (cx, cy, 520, 330));
    EXPECT_EQ (sheet.getCloseButton().getBounds(), juce::Rectangle<int> (cx + 478, cy + 16, 24, 24));
    EXPECT_EQ (sheet.getFolderBox(), juce::Rectangle<int> (cx + 18, cy + 82, 484, 34));
    EXPECT_EQ (sheet.getShowButton().getBounds(), juce::Rectangle<int> (cx + 390, cy + 87, 104, 24));
    EXPECT_EQ (sheet.getChangeButton().getBounds(), juce::Rectangle<int> (cx + 316, cy + 87, 70, 24));
    EXPECT_EQ (sheet.getReminderToggle().getBounds(), juce::Rectangle<int> (cx + 18, cy + 216, 484, 24));
    EXPECT_EQ (sheet.getDoneButton().getBounds(), juce::Rectangle<int> (cx + 412, cy + 282, 90, 32));

    // The control's width depends on the font, so it is worked out from the text widths: 12 in all
    // plus 18 for each item, rounded up. Its right edge stays at 18 + 484 = 502.
    auto natural = 12.0f;
    for (const auto& item : sheet.getThreshold().items)
        natural += textWidth (Fonts::get (12.0f, 500, 0.0f), item) + 18.0f;
    const auto width = (int) std::ceil (natural);
    EXPECT_EQ (sheet.getThreshold().getBounds(), juce::Rectangle<int> (cx + 18 + 484 - width, cy + 182, width, 24));

    EXPECT_EQ (sheet.getShowButton().getButtonText(), "Show folder");
    EXPECT_EQ (sheet.getChangeButton().getButtonText(), "Change...");
    EXPECT_TRUE ((bool) sheet.getShowButton().getProperties()["link"]);

    // Odd sizes round the centring down; small ones never give negative sizes.
    sheet.setBounds (0, 0, 521, 331);
    EXPECT_EQ (sheet.getCard().getPosition(), juce::Point<int> (0, 0));
    sheet.setBounds (0, 0, 100, 100);
    EXPECT_GE (sheet.getThreshold().getWidth(), 0);
}

TEST (AppSettingsSheet, SegmentsAndToggleSaveAtOnceAndTheSelectedSegmentSavesNothing)
{
    SheetOwner owner;
    auto& sheet = *owner.sheet;
    sheet.open();
    ASSERT_EQ (sheet.getThreshold().selected, 1); // the default -60
    const auto settingsFile = owner.sandbox.settingsFile();
    // An empty string stands for a missing file, so a click that merely created the file would
    // fail the comparison too.
    const auto before = settingsFile.existsAsFile() ? settingsFile.loadFileAsString() : juce::String();

    auto& threshold = sheet.getThreshold();
    const auto segments = threshold.segmentBounds();
    threshold.mouseUp (test::mouseEventAt (threshold, segments[1].getCentre()));
    EXPECT_EQ (settingsFile.existsAsFile() ? settingsFile.loadFileAsString() : juce::String(), before);

    threshold.mouseUp (test::mouseEventAt (threshold, segments[2].getCentre()));
    EXPECT_EQ (owner.saved().captureTrimThreshold, -50.0);
    EXPECT_EQ (owner.service->getSettings().captureTrimThreshold, -50.0);
    EXPECT_EQ (threshold.selected, 2);

    threshold.mouseUp (test::mouseEventAt (threshold, segments[0].getCentre()));
    EXPECT_EQ (owner.saved().captureTrimThreshold, -70.0);

    ASSERT_TRUE (owner.saved().streamingReminder);
    // triggerClick() posts a message, unlike the direct mouseUp() calls above, so the loop has to
    // run before the result can be read.
    sheet.getReminderToggle().triggerClick();
    test::runLoopFor (30);
    EXPECT_FALSE (owner.saved().streamingReminder);
    EXPECT_FALSE (sheet.getReminderToggle().getToggleState());
}

TEST (AppSettingsSheet, OpenReadsTheSettingsAgain)
{
    SheetOwner owner;
    auto& sheet = *owner.sheet;
    sheet.open();
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_TRUE (sheet.getReminderToggle().getToggleState());

    // Another program rewrote the file; the service's poll picks it up.
    auto other = owner.saved();
    other.streamingReminder = false;
    other.captureTrimThreshold = -50.0;
    // Writing the file directly leaves the service with its old copy until it polls, so the wait
    // watches the service and not the file.
    ASSERT_TRUE (other.saveTo (owner.sandbox.settingsFile()));
    ASSERT_TRUE (test::runLoopUntil ([&] { return ! owner.service->getSettings().streamingReminder; }, 10000));

    sheet.open();
    EXPECT_FALSE (sheet.getReminderToggle().getToggleState());
    EXPECT_EQ (sheet.getThreshold().selected, 2);
}

TEST (AppSettingsSheet, ChoosingTheLibraryFolder)
{
    SheetOwner owner;
    auto& sheet = *owner.sheet;
    sheet.open();

    const auto root = owner.service->getLibrary().root;
    sheet.getChangeButton().triggerClick();
    test::runLoopFor (30);
    ASSERT_TRUE (owner.chosen);
    EXPECT_EQ (owner.chooserTitle, "Choose the library folder");
    EXPECT_EQ (owner.chooserStart, root.isDirectory() ? root : root.getParentDirectory());
    EXPECT_NE (owner.chooserFlags & juce::FileBrowserComponent::canSelectDirectories, 0);

    owner.chosen ({}); // cancelled
    EXPECT_EQ (owner.service->getLibrary().root, root);

    // One that can't be created: below a plain file.
    const auto blocker = owner.files / "plain";
    // The blocker serves twice: a folder below it can't be created, and its own path is already
    // taken by a file. Both choices must leave the library root as it was.
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // Each names its reason: the system's, or that a file has the name.
    owner.chosen (blocker.getChildFile ("refs"));
    EXPECT_EQ (sheet.getErrorText(), "Couldn't use that folder: \"plain\" is a file, not a folder.");
    EXPECT_EQ (owner.service->getLibrary().root, root);
    owner.chosen (blocker);
    EXPECT_EQ (sheet.getErrorText(), "Couldn't use that folder: a file has that name.");
    owner.chosen (juce::File ("/proc/zizivedi-refs")); // refused by the system, even to root
    EXPECT_TRUE (sheet.getErrorText().startsWith ("Couldn't use that folder: ")) << sheet.getErrorText();
    // The compared text is the message with an empty reason, so a longer one must hold some
    // reason. Its wording isn't checked, as it comes from the system.
    EXPECT_GT (sheet.getErrorText().length(), juce::String ("Couldn't use that folder: .").length()) << "no reason given";
    EXPECT_EQ (owner.service->getLibrary().root, root);

    // A missing one is created and the library moves there.
    const auto fresh = owner.files / "new/References";
    owner.chosen (fresh);
    EXPECT_TRUE (fresh.isDirectory());
    EXPECT_TRUE (sheet.getErrorText().isEmpty());
    EXPECT_EQ (owner.service->getLibrary().root, fresh);
    EXPECT_EQ (owner.saved().libraryFolder, fresh);

    // Puts an error on the sheet first, so that the empty text afterwards shows that open()
    // cleared it.
    sheet.handleChosenFolder (blocker);
    sheet.open();
    EXPECT_TRUE (sheet.getErrorText().isEmpty());
}

TEST (AppSettingsSheet, TheHomeFolderShowsAsATilde)
{
    SheetOwner owner;
    const auto home = owner.sandbox.folders.home();
    EXPECT_EQ (AppSettingsSheet::displayedPath (home.getChildFile ("Music/Zizivedi")), "~/Music/Zizivedi");
    EXPECT_EQ (AppSettingsSheet::displayedPath (owner.files / "x"), (owner.files / "x").getFullPathName());
    // Whole folders, every occurrence: a sibling whose name starts like the home folder's stays.
    const auto homePath = home.getFullPathName();
    EXPECT_EQ (AppSettingsSheet::displayedPath (juce::File (homePath + "ice/x")), homePath + "ice/x");
    // With a home of /tmp/h the path is /tmp/h/Backup/tmp/h and shows as ~/Backup/~, where the
    // inner match keeps the slash in front of it.
    EXPECT_EQ (AppSettingsSheet::displayedPath (juce::File (homePath + "/Backup" + homePath)), "~/Backup/~");
}

TEST (AppSettingsSheet, BackdropClickClosesCardClickDoesNot)
{
    SheetOwner owner;
    auto& sheet = *owner.sheet;
    sheet.open();

    // The centre and the point 5 inside the lower left corner, (365, 550), both lie in the card,
    // while (20, 20) further down lies outside it.
    sheet.mouseUp (test::mouseEventAt (sheet, sheet.getCard().getCentre().toFloat()));
    sheet.mouseUp (test::mouseEventAt (sheet, { (float) sheet.getCard().getX() + 5.0f, (float) sheet.getCard().getBottom() - 5.0f }));
    EXPECT_EQ (owner.closes, 0);

    sheet.mouseUp (test::mouseEventAt (sheet, { 20.0f, 20.0f }));
    EXPECT_EQ (owner.closes, 1);
    sheet.getDoneButton().triggerClick();
    test::runLoopFor (30);
    sheet.getCloseButton().triggerClick();
    test::runLoopFor (30);
    EXPECT_EQ (owner.closes, 3);
}

} // namespace
} // namespace zizivedi::app
