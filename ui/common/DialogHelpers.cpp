/*
 * Helpers that finish a juce::AlertWindow and draw the shared look of sheets. The window owns its
 * buttons and text fields, so they are looked up by text or name, and a missing one ends the work
 * quietly. Add the editor first, then the buttons, then style the editor.
 */
#include "ui/common/DialogHelpers.h"

#include "library/AudioFileReader.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

namespace zizivedi
{

// The first match in child order wins, so two buttons with the same text cannot be told apart.
juce::TextButton* findDialogButton (juce::AlertWindow& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;

    return nullptr;
}

void addDialogButtons (juce::AlertWindow& window, const juce::String& okText, bool destructive, const juce::String& editorName,
                       const juce::String& unchangedText)
{
    window.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    window.addButton (okText, 1, juce::KeyPress (juce::KeyPress::returnKey));

    // The window gives its buttons keyboard focus first, and a focused button takes Return for
    // itself: Cancel would answer it. Keys go to the field or the window, whose shortcuts decide.
    for (const auto& text : { juce::String ("Cancel"), okText })
        if (auto* button = findDialogButton (window, text))
            button->setWantsKeyboardFocus (false);

    auto* ok = findDialogButton (window, okText);

    if (ok == nullptr)
        return;

    ok->setColour (juce::TextButton::buttonColourId, destructive ? Palette::red : Palette::accent);
    ok->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));

    if (editorName.isEmpty())
        return;

    auto* editor = window.getTextEditor (editorName);

    if (editor == nullptr)
        return;

    // The callback belongs to the editor and may run after the button has been deleted, so the
    // button is held weakly.
    const juce::Component::SafePointer<juce::TextButton> safeOk (ok);
    const auto unchanged = unchangedText.trim();

    // With "Kick" as the unchanged text, " Kick " and blanks disable OK, while "Kick 2" enables
    // it.
    editor->onTextChange = [editor, safeOk, unchanged]
    {
        if (safeOk == nullptr)
            return;

        const auto t = editor->getText().trim();
        safeOk->setEnabled (t.isNotEmpty() && t != unchanged);
    };

    // Run once by hand so that OK starts in the right state before anything is typed.
    editor->onTextChange();
}

juce::TextEditor* styleDialogEditor (juce::AlertWindow& window, const juce::String& editorName, const juce::String& placeholder)
{
    auto* editor = window.getTextEditor (editorName);

    if (editor == nullptr)
        return nullptr;

    const auto font = Fonts::get (13.0f, 600);
    editor->setFont (font);
    editor->setIndents (10, 0);
    editor->setJustification (juce::Justification::centredLeft);
    editor->setSize (juce::jmax (editor->getWidth(), 300), 32);

    if (placeholder.isNotEmpty())
        editor->setTextToShowWhenEmpty (placeholder, Palette::textMuted);

    // setFont() only affects text entered later; this restyles what the field already holds.
    editor->applyFontToAllText (font);
    return editor;
}

juce::String audioFileWildcard()
{
    // Each separator gains the prefix: "wav;aif" becomes "*.wav;*.aif".
    return "*." + juce::String (AudioFileReader::fileExtensions).replace (";", ";*.");
}

void drawSheetCard (juce::Graphics& g, juce::Rectangle<int> card, float corner)
{
    const auto c = card.toFloat();
    g.setGradientFill (juce::ColourGradient::vertical (Palette::cardTop, c.getY(), Palette::cardBottom, c.getBottom()));
    g.fillRoundedRectangle (c, corner);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    // A one pixel line centred half a pixel in covers whole pixels; the limits keep tiny cards
    // from giving negative sizes.
    g.drawRoundedRectangle (c.getX() + 0.5f, c.getY() + 0.5f, juce::jmax (0.0f, c.getWidth() - 1.0f),
                            juce::jmax (0.0f, c.getHeight() - 1.0f), corner, 1.0f);
}

} // namespace zizivedi
