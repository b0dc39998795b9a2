/*
 * Runs real JUCE alert windows and checks how the dialog helpers tie the OK button to the text
 * field and which answer a key gives. NameDialog builds and shows such a window and keeps its
 * modal answer in result. Text changes, clicks and answers arrive as messages, so an action is
 * followed by drain() before its effect is read. The Dialogs fixture makes its look the default
 * for as long as a test's windows live.
 */
#include "ui/common/DialogHelpers.h"
#include "support/LibraryServiceFixture.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

#include <optional>

namespace zizivedi
{
namespace
{

/** Delivers what the window posted to itself: text changes, clicks, the modal answer. */
void drain()
{
    test::runLoopFor (30);
}

/** A real alert window with a "name" field and the standard buttons, shown modally. */
struct NameDialog
{
    NameDialog (const juce::String& okText, const juce::String& initial, const juce::String& unchanged)
        : window ("Rename reference", {}, juce::MessageBoxIconType::NoIcon)
    {
        // The field has to exist before addDialogButtons, which looks it up by name to decide when
        // OK is enabled.
        window.addTextEditor ("name", initial);
        addDialogButtons (window, okText, false, "name", unchanged);
        styleDialogEditor (window, "name", "Folder name, e.g. Trailer");
        editor = window.getTextEditor ("name");
        ok = findDialogButton (window, okText);
        // The last argument, false, keeps JUCE from deleting the window once it is dismissed; it
        // is a member and dies with this object.
        window.enterModalState (true, juce::ModalCallbackFunction::create ([this] (int r) { result = r; }), false);
        drain();
    }

    ~NameDialog()
    {
        // The callback captures this object, so a window still open is closed and its answer
        // delivered while result exists. The -1 cannot be taken for Cancel (0) or OK (1).
        if (window.isCurrentlyModal())
            window.exitModalState (-1);
        drain();
    }

    void setText (const juce::String& text)
    {
        editor->setText (text);
        drain();
    }

    void type (juce::juce_wchar c)
    {
        // Goes through the editor's own key handling, as a user's typing does, where setText
        // replaces the whole text at once.
        editor->moveCaretToEnd();
        editor->keyPressed (juce::KeyPress (c, {}, c));
        drain();
    }

    void press (int keyCode)
    {
        auto* peer = window.getPeer();
        // A failed ASSERT leaves this method only; the calling test goes on.
        ASSERT_NE (peer, nullptr);
        peer->handleKeyPress (juce::KeyPress (keyCode));
        // The first round delivers the click that the key sets off, the second the modal answer
        // which that click leads to.
        drain();
        drain();
    }

    juce::AlertWindow window;
    juce::TextEditor* editor = nullptr;
    juce::TextButton* ok = nullptr;
    // Empty until the dialog is answered, which tells "no answer yet" from the answer 0.
    std::optional<int> result;
};

class Dialogs : public ::testing::Test
{
protected:
    Dialogs() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    // Runs before the member look is destroyed, so the default is not left pointing at a dead
    // object.
    ~Dialogs() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    ZizivediLookAndFeel look;
};

TEST_F (Dialogs, RenameEnablesOkOnlyForARealChange)
{
    NameDialog dialog ("Rename", "Trailer mix", "Trailer mix");
    ASSERT_NE (dialog.editor, nullptr);
    ASSERT_NE (dialog.ok, nullptr);

    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool enabled;
    };
    // The steps share one dialog and start from the text the step before left: the typed letter
    // makes "Trailer mixs" out of the restored name. Spaces at the ends do not count as a change.
    const std::vector<Step> steps {
        { "unchanged", [] {}, false },
        { "spaces around the current name", [&] { dialog.setText ("  Trailer mix \t"); }, false },
        { "back to the current name", [&] { dialog.setText ("Trailer mix"); }, false },
        { "one more letter typed", [&] { dialog.type ('s'); }, true },
        { "cleared", [&] { dialog.setText ({}); }, false },
        { "only spaces", [&] { dialog.setText ("   "); }, false },
        { "a new name", [&] { dialog.setText ("Trailer mix v2"); }, true },
    };

    for (const auto& step : steps)
    {
        step.act();
        EXPECT_EQ (dialog.ok->isEnabled(), step.enabled) << step.what << ": \"" << dialog.editor->getText() << "\"";
    }
}

TEST_F (Dialogs, CreateEnablesOkForAnyNonBlankName)
{
    // With an empty name as the unchanged one, blank text is all that keeps OK disabled. The
    // letter typed below follows a space, and " T" is enough.
    NameDialog dialog ("Create", {}, {});
    EXPECT_FALSE (dialog.ok->isEnabled());
    dialog.setText (" ");
    EXPECT_FALSE (dialog.ok->isEnabled());
    dialog.type ('T');
    EXPECT_TRUE (dialog.ok->isEnabled());

    // Styled as the dialogs' field.
    EXPECT_EQ (dialog.editor->getTextToShowWhenEmpty(), "Folder name, e.g. Trailer");
    EXPECT_EQ (dialog.editor->getFont(), Fonts::get (13.0f, 600));
    EXPECT_EQ (dialog.editor->getHeight(), 32);
    EXPECT_GE (dialog.editor->getWidth(), 300);
    EXPECT_EQ (dialog.ok->findColour (juce::TextButton::buttonColourId).getARGB(), Palette::accent.getARGB());
}

TEST_F (Dialogs, EscapeAnswersZeroAndReturnOne)
{
    {
        NameDialog dialog ("Rename", "Trailer mix", "Trailer mix");
        dialog.press (juce::KeyPress::escapeKey);
        EXPECT_EQ (dialog.result, std::optional<int> (0));
    }
    {
        NameDialog dialog ("Rename", "Trailer mix", "Trailer mix");
        dialog.press (juce::KeyPress::returnKey); // OK is disabled: nothing happens
        EXPECT_FALSE (dialog.result.has_value());
        // The name now differs from the current one, which enables OK and lets the same key
        // confirm.
        dialog.type ('s');
        dialog.press (juce::KeyPress::returnKey);
        EXPECT_EQ (dialog.result, std::optional<int> (1));
    }
    {
        // A confirmation has no field: Return still confirms, whatever would have had focus.
        juce::AlertWindow window ("Delete reference?", "It is moved to the trash.", juce::MessageBoxIconType::NoIcon);
        addDialogButtons (window, "Delete", true, {}, {});
        std::optional<int> result;
        window.enterModalState (true, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }), false);
        drain();
        ASSERT_NE (window.getPeer(), nullptr);
        window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        drain();
        drain();
        EXPECT_EQ (result, std::optional<int> (1));
        // The callback writes to the local result by reference, so it has to run before this block
        // ends.
        if (window.isCurrentlyModal())
            window.exitModalState (-1);
        drain();
    }
}

TEST_F (Dialogs, StylingAFieldOfAnotherNameGivesNull)
{
    juce::AlertWindow window ("New folder", {}, juce::MessageBoxIconType::NoIcon);
    window.addTextEditor ("name", {});
    // A field that is not there gives null and no failure, so callers must check before using the
    // editor.
    EXPECT_EQ (styleDialogEditor (window, "title", {}), nullptr);
    EXPECT_NE (styleDialogEditor (window, "name", {}), nullptr);

    // Without a field of that name the buttons are still added, OK enabled.
    addDialogButtons (window, "Create", false, "title", {});
    ASSERT_NE (findDialogButton (window, "Create"), nullptr);
    EXPECT_TRUE (findDialogButton (window, "Create")->isEnabled());
    EXPECT_NE (findDialogButton (window, "Cancel"), nullptr);
}

TEST (AudioFileWildcard, ListsTheFiveExtensions)
{
    // Patterns joined by semicolons are the form in which a juce::FileChooser takes its filter.
    EXPECT_EQ (audioFileWildcard(), "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.m4a;*.mp4;*.m4b;*.aac");
}

} // namespace
} // namespace zizivedi
