#pragma once

#include "ui/common/Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zizivedi
{

/** The product's look: a dark, rounded, flat theme over JUCE's standard widgets. Views pick
    variants through component properties:
    - "link" (bool, buttons): a text link, no background or outline, text left-aligned;
    - "leadingGlyph" (string, text buttons): a glyph drawn before the text, e.g. "+";
    - "leadingColour" (string, text buttons): its colour as eight hex digits ARGB (Colour::toString);
    - "pill" (bool, text editors): fully rounded ends instead of an 8 px corner radius.
    Keeps the embedded typefaces loaded while it lives. Message thread only.

    Fonts that lose their typeface (after setBold, say) are resolved through the default
    look-and-feel: install this one as the default too, so they also end at the embedded family. */
class ZizivediLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZizivediLookAndFeel();
    ~ZizivediLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height, const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName,
                                                const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardHeight, int& idealWidth,
                                               int& idealHeight, const juce::PopupMenu::Options&) override;
    void preparePopupMenuWindow (juce::Component& newWindow) override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** A FocusCaret: blinks only while its field has the keyboard focus. */
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

private:
    std::shared_ptr<Fonts> fonts;

    JUCE_DECLARE_NON_COPYABLE (ZizivediLookAndFeel)
    JUCE_DECLARE_NON_MOVEABLE (ZizivediLookAndFeel)
};

/** A pill-shaped on/off switch filling bounds: the track in onColour when on, Palette::textFaint
    when off, with a light knob two pixels in from the end. */
void drawSwitch (juce::Graphics& g, const juce::Rectangle<float>& bounds, bool on, juce::Colour onColour);

} // namespace zizivedi
