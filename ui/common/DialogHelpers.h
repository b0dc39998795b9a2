#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zizivedi
{

/** Adds the standard pair to an alert window: "Cancel" (answers 0, Escape) and okText (answers 1,
    Return), the latter filled in Palette::accent, or Palette::red when destructive, with white text.
    When the window has a text editor named editorName, OK is enabled only while the trimmed text
    is not empty and differs from unchangedText trimmed the same way (a rename passes the current
    name, a create dialog an empty text). Neither button takes keyboard focus, so Return always
    reaches the OK shortcut. Call after the editor is added. */
void addDialogButtons (juce::AlertWindow& window, const juce::String& okText, bool destructive, const juce::String& editorName,
                       const juce::String& unchangedText);

/** Styles the alert window's text editor of that name: the look's 13 px semibold, 10 px left
    indent, centred-left, at least 300 × 32, and the placeholder (when given) in muted text while
    it is empty. Returns the editor, or null when the window has none of that name. The window
    lays its fields out afresh on every addition, so call this after addDialogButtons. */
juce::TextEditor* styleDialogEditor (juce::AlertWindow& window, const juce::String& editorName, const juce::String& placeholder);

/** The pattern of the file choosers for audio files: "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.m4a;*.mp4;*.m4b;*.aac". */
juce::String audioFileWildcard();

/** A sheet's card: the card gradient in a rounded rectangle with its faint white edge, drawn half a
    pixel inside so it stays sharp. */
void drawSheetCard (juce::Graphics& g, juce::Rectangle<int> card, float corner);

/** The alert window's button with that text, or null. */
juce::TextButton* findDialogButton (juce::AlertWindow& window, const juce::String& text);

} // namespace zizivedi
