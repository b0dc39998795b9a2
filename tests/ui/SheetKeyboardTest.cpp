// The sheets and dialogs of both programs on a real window: each takes the keyboard focus where
// it belongs, takes it back when it lands behind, answers Return and Esc as it should, and no key
// reaches what lies behind it (a key listener on the window stands for the app's command keys).

#include "app/AppSettingsSheet.h"
#include "support/FakeEditorModel.h"
#include "support/LibraryServiceFixture.h"
#include "ui/common/AboutSheet.h"
#include "ui/common/DialogHelpers.h"
#include "ui/common/NoticeDialog.h"
#include "ui/common/ZizivediLookAndFeel.h"
#include "ui/compare/SettingsSheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zizivedi
{
namespace
{

/** Counts the keys that climb to the window, as the app's command key mappings would see them. */
struct KeyCounter final : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        keys.add (key.getTextDescription());
        return false;
    }

    juce::StringArray keys;
};

/** A window with a button behind whatever opens over it; the button had the focus last. */
struct Window
{
    Window()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        top.setSize (1240, 780);
        top.addAndMakeVisible (behind);
        behind.setBounds (10, 10, 120, 30);
        behind.onClick = [this] { ++behindClicks; };
        top.addKeyListener (&counter);
    }

    ~Window()
    {
        top.removeKeyListener (&counter);
        top.removeFromDesktop();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** Shows the window with the focus on the button behind; false when it never got it. */
    bool show()
    {
        top.addToDesktop (0);
        top.setVisible (true);
        behind.grabKeyboardFocus();
        return test::runLoopUntil ([&] { return behind.hasKeyboardFocus (false) || (behind.grabKeyboardFocus(), false); }, 3000);
    }

    void press (const juce::KeyPress& key) { top.getPeer()->handleKeyPress (key); }

    ZizivediLookAndFeel look;
    juce::Component top;
    juce::TextButton behind { "Add reference" };
    int behindClicks = 0;
    KeyCounter counter;
};

/** One sheet or dialog under test. */
struct Subject
{
    virtual ~Subject() = default;
    virtual void open (juce::Component& window) = 0;
    virtual bool isOpen() = 0;
    virtual juce::Component* focusTarget() = 0;
};

struct AboutSubject final : Subject
{
    void open (juce::Component& window) override
    {
        window.addChildComponent (sheet);
        sheet.show ({ "1.0.2" });
    }
    bool isOpen() override { return sheet.isVisible(); }
    juce::Component* focusTarget() override { return &sheet; }

    AboutSheet sheet;
};

struct SettingsSubject final : Subject
{
    void open (juce::Component& window) override
    {
        window.addChildComponent (sheet);
        sheet.setBounds (window.getLocalBounds());
        sheet.onClose = [this] { sheet.setVisible (false); };
        sheet.show();
    }
    bool isOpen() override { return sheet.isVisible(); }
    juce::Component* focusTarget() override { return &sheet; }

    test::FakeEditorModel model;
    SettingsSheet sheet { model };
};

struct AppSettingsSubject final : Subject
{
    void open (juce::Component& window) override
    {
        window.addChildComponent (sheet);
        sheet.setBounds (window.getLocalBounds());
        sheet.onClose = [this] { sheet.setVisible (false); };
        sheet.open();
    }
    bool isOpen() override { return sheet.isVisible(); }
    juce::Component* focusTarget() override { return &sheet; }

    test::FakeEditorModel model;
    app::AppSettingsSheet sheet { model.getLibraryService() };
};

/** A dialog shown inside the window, with a name field (as the create dialogs) or without one
    (as the replace question). */
struct DialogSubject final : Subject
{
    explicit DialogSubject (bool withField)
        : field (withField)
    {
    }

    void open (juce::Component& window) override
    {
        auto* d = new NoticeDialog (field ? "New folder" : "Replace \"Song.zarudor\"?", {}, juce::MessageBoxIconType::NoIcon, &window);
        if (field)
            d->addTextEditor ("name", "Trailer", {}, false);
        addDialogButtons (*d, field ? "Create" : "Replace", ! field, field ? "name" : "", {});
        if (field)
            styleDialogEditor (*d, "name", {});
        dialog = d;
        d->showModal (&window, [this] (int r) { result = r; });
    }
    bool isOpen() override { return dialog != nullptr && dialog->isCurrentlyModal (false); }
    juce::Component* focusTarget() override
    {
        if (dialog == nullptr)
            return nullptr;
        return field ? static_cast<juce::Component*> (dialog->getTextEditor ("name")) : dialog.getComponent();
    }

    bool field;
    juce::Component::SafePointer<NoticeDialog> dialog;
    int result = -1;
};

struct Case
{
    const char* name;
    std::function<std::unique_ptr<Subject>()> make;
    bool returnCloses, escCloses;
    int answerOnReturn = -1; ///< the dialog's result after Return, -1 for a sheet
};

TEST (SheetKeyboard, EachTakesTheFocusKeepsEveryKeyAndAnswersReturnAndEsc)
{
    const Case cases[] {
        { "about sheet", [] { return std::make_unique<AboutSubject>(); }, true, true },
        { "plug-in settings sheet", [] { return std::make_unique<SettingsSubject>(); }, false, false },
        { "app settings sheet", [] { return std::make_unique<AppSettingsSubject>(); }, true, true },
        { "dialog with a name field", [] { return std::make_unique<DialogSubject> (true); }, true, true, 1 },
        { "question", [] { return std::make_unique<DialogSubject> (false); }, true, true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Window window;
        if (! window.show())
            GTEST_SKIP() << "the window never got the keyboard focus";

        auto subject = c.make();
        subject->open (window.top);
        ASSERT_TRUE (subject->isOpen());
        auto* target = subject->focusTarget();
        ASSERT_NE (target, nullptr);
        EXPECT_TRUE (target->hasKeyboardFocus (false))
            << "focused: "
            << (juce::Component::getCurrentlyFocusedComponent() != nullptr ? juce::Component::getCurrentlyFocusedComponent()->getName()
                                                                           : "nothing");

        if (auto* editor = dynamic_cast<juce::TextEditor*> (target))
            EXPECT_EQ (editor->getHighlightedText(), editor->getText()) << "the name is selected";

        window.behind.grabKeyboardFocus();
        EXPECT_TRUE (test::runLoopUntil ([&] { return target->hasKeyboardFocus (false); }, 2000)) << "the focus stayed behind";

        for (const auto& key : { juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 0),
                                 juce::KeyPress ('n', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0),
                                 juce::KeyPress (',', juce::ModifierKeys::commandModifier, 0), juce::KeyPress (juce::KeyPress::upKey),
                                 juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys(), ' ') })
            window.press (key);

        EXPECT_TRUE (subject->isOpen());
        EXPECT_EQ (window.counter.keys, juce::StringArray()) << "keys reached the window behind";

        window.press (juce::KeyPress (juce::KeyPress::returnKey));
        if (c.returnCloses)
        {
            EXPECT_TRUE (test::runLoopUntil ([&] { return ! subject->isOpen(); }, 2000)) << "Return closes";
            if (c.answerOnReturn >= 0)
                EXPECT_EQ (static_cast<DialogSubject&> (*subject).result, c.answerOnReturn);

            subject = c.make(); // Esc on a fresh one
            subject->open (window.top);
            ASSERT_TRUE (subject->isOpen());
        }
        else
        {
            EXPECT_TRUE (subject->isOpen()) << "Return leaves it open";
        }

        window.press (juce::KeyPress (juce::KeyPress::escapeKey));
        if (c.escCloses)
        {
            EXPECT_TRUE (test::runLoopUntil ([&] { return ! subject->isOpen(); }, 2000)) << "Esc closes";
            if (c.answerOnReturn >= 0)
                EXPECT_EQ (static_cast<DialogSubject&> (*subject).result, 0);
        }
        else
        {
            EXPECT_TRUE (subject->isOpen()) << "Esc leaves it open";
        }

        EXPECT_EQ (window.counter.keys, juce::StringArray()) << "keys reached the window behind";
        EXPECT_EQ (window.behindClicks, 0);

        if (auto* d = dynamic_cast<DialogSubject*> (subject.get()); d != nullptr && d->dialog != nullptr)
            d->dialog->exitModalState (0);
        test::runLoopUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 2000);
    }
}

// The quit shortcuts are the keys a sheet lets through to the window: Ctrl+Q, and Alt+F4, which
// the app answers itself where no window manager does.
TEST (SheetKeyboard, CtrlQStillReachesTheWindow)
{
    Window window;
    if (! window.show())
        GTEST_SKIP() << "the window never got the keyboard focus";

    AboutSubject about;
    about.open (window.top);
    window.press (juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (window.counter.keys.size(), 1);
    window.press (juce::KeyPress (juce::KeyPress::F4Key, juce::ModifierKeys::altModifier, 0));
    EXPECT_EQ (window.counter.keys.size(), 2);
    window.press (juce::KeyPress (juce::KeyPress::F4Key));
    EXPECT_EQ (window.counter.keys.size(), 2);
}

} // namespace
} // namespace zizivedi
