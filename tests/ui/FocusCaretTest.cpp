/*
 * Puts two text fields in a desktop window and checks that a field's caret shows and blinks only
 * while that field holds the keyboard focus. The fixture installs the look first, and the tests
 * then find each caret by searching the field's child components. Focus changes run the message
 * loop until they arrive, and the blinking itself needs the loop running too.
 */
#include "ui/common/FocusCaret.h"
#include "support/LibraryServiceFixture.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <gtest/gtest.h>

namespace zizivedi
{
namespace
{

// Searches depth first, testing c before its children, because a text field keeps its caret some
// levels down. Null means no FocusCaret is in the tree.
FocusCaret* caretOf (juce::Component& c)
{
    if (auto* caret = dynamic_cast<FocusCaret*> (&c))
        return caret;

    for (auto* child : c.getChildren())
        if (auto* caret = caretOf (*child))
            return caret;

    return nullptr;
}

/** Two fields in a window, with the look the programs install. */
class FocusCaretTest : public ::testing::Test
{
protected:
    FocusCaretTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        window.setBounds (0, 0, 300, 100);
        first.setBounds (10, 10, 200, 28);
        second.setBounds (10, 50, 200, 28);
        first.setText ("Some text", false);
        window.addAndMakeVisible (first);
        window.addAndMakeVisible (second);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~FocusCaretTest() override
    {
        window.removeFromDesktop();
        // JUCE keeps only a pointer to the default look, so it is cleared before the look member
        // is destroyed.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Waits up to two seconds and returns false if the focus never comes. Focus in a child of c
    // does not count.
    bool focus (juce::Component& c)
    {
        c.grabKeyboardFocus();
        return test::runLoopUntil ([&] { return c.hasKeyboardFocus (false); }, 2000);
    }

    // Declared first, so it is destroyed last, after the components that draw with it.
    ZizivediLookAndFeel look;
    juce::Component window;
    juce::TextEditor first, second;
};

TEST_F (FocusCaretTest, AFieldWithoutTheFocusRunsNoBlinkTimer)
{
    auto* caret = caretOf (first);
    ASSERT_NE (caret, nullptr) << "the look makes the fields' carets";
    ASSERT_NE (caretOf (second), nullptr);

    EXPECT_FALSE (caret->isBlinking());
    EXPECT_FALSE (caret->isVisible());
    EXPECT_FALSE (caretOf (second)->isBlinking());
}

TEST_F (FocusCaretTest, TheCaretBlinksWhileItsFieldHasTheFocusAndStopsWhenItGoes)
{
    ASSERT_TRUE (focus (first));
    auto* caret = caretOf (first);
    EXPECT_TRUE (caret->isBlinking());
    EXPECT_TRUE (caret->isVisible()) << "shown at once on gaining the focus";
    EXPECT_EQ (caret->getWidth(), 2);

    // It blinks: hidden and shown again within a few periods.
    EXPECT_TRUE (test::runLoopUntil ([&] { return ! caret->isVisible(); }, 6 * FocusCaret::blinkMs));
    // Seeing it hidden and then shown proves a full cycle, not just a caret that was switched off.
    EXPECT_TRUE (test::runLoopUntil ([&] { return caret->isVisible(); }, 6 * FocusCaret::blinkMs));

    ASSERT_TRUE (focus (second));
    EXPECT_FALSE (caret->isBlinking());
    EXPECT_FALSE (caret->isVisible());
    EXPECT_TRUE (caretOf (second)->isBlinking());
    EXPECT_TRUE (caretOf (second)->isVisible());

    // Back: blinking again, from a shown caret.
    ASSERT_TRUE (focus (first));
    EXPECT_TRUE (caret->isBlinking());
    EXPECT_TRUE (caret->isVisible());
    EXPECT_FALSE (caretOf (second)->isBlinking());
}

TEST_F (FocusCaretTest, MovingTheCaretOfAFieldWithoutFocusStartsNothing)
{
    // The text becomes "Somxe text": both calls move the caret, yet neither may show it.
    first.setCaretPosition (3);
    first.insertTextAtCaret ("x");
    EXPECT_FALSE (caretOf (first)->isBlinking());
    EXPECT_FALSE (caretOf (first)->isVisible());
}

} // namespace
} // namespace zizivedi
