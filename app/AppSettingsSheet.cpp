/*
 * Shows and edits three settings in a card over the dimmed app view: the library folder, the
 * silence threshold and the streaming reminder. The service holds the values; each edit goes
 * through updateSettings(), which changes a copy, hands it back and then sets the controls from
 * what the service now reports. resized() works out the rectangles that paint() and mouseUp() use,
 * so it has to run before either gives a sensible result. Folder problems are kept in errorText
 * and painted in place of the note under the folder box until a later success or open() clears
 * them.
 */
#include "app/AppSettingsSheet.h"

#include "app/RevealInFileManager.h"
#include "ui/common/DialogHelpers.h"
#include "ui/common/Fonts.h"
#include "ui/common/NewReferenceSheet.h"
#include "ui/common/Palette.h"
#include "ui/common/Symbols.h"

#include <cmath>

namespace zizivedi::app
{

namespace
{
constexpr const char* folderIcon = "M1.8 4.2c0-.7.5-1.2 1.2-1.2h3l1.5 1.6h5.5c.7 0 1.2.5 1.2 1.2v6.2c0 .7-.5 1.2-1.2 1.2H3c-.7 "
                                   "0-1.2-.5-1.2-1.2z";

// The order matters: segment i stands for i * 10 - 70 dBFS, the formula used by the onChange
// handler and inverted by thresholdIndexFor(). Adding or moving an item means changing both, and
// the 0 to 2 limit there.
juce::StringArray thresholdItems()
{
    // U+2212, the true minus sign, as UTF-8 bytes; a plain juce::String constructor expects ASCII,
    // hence the CharPointer_UTF8.
    const auto minus = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    juce::StringArray items;
    items.add (minus + "70");
    items.add (minus + "60");
    items.add (minus + "50 dBFS");
    return items;
}

juce::String noteText()
{
    return juce::String (
        juce::CharPointer_UTF8 ("\xe2\x9c\x93 The VST3 plug-in reads this folder too. Each folder inside it is a library folder."));
}

void styleLink (juce::TextButton& button)
{
    button.getProperties().set ("link", true);
    button.setColour (juce::TextButton::textColourOffId, Palette::accentLight);
}
} // namespace

AppSettingsSheet::AppSettingsSheet (LibraryService& serviceToUse)
    : service (serviceToUse)
    , closeButton ("Close", juce::Drawable::parseSVGPath ("M4 4l8 8M12 4l-8 8"), 16.0f, true, 1.8f)
    , threshold (thresholdItems())
{
    styleLink (changeButton);
    styleLink (showButton);
    doneButton.setColour (juce::TextButton::buttonColourId, Palette::accent);
    doneButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

    closeButton.onClick = [this]
    {
        // An empty std::function throws when called, so an owner that sets no onClose is tolerated
        // here and at the other places that close the sheet.
        if (onClose)
            onClose();
    };
    // Copies the handler as it is now, so this has to follow the assignment above.
    doneButton.onClick = closeButton.onClick;
    setWantsKeyboardFocus (true);
    changeButton.onClick = [this] { chooseLibraryFolder(); };
    showButton.onClick = [this] { showLibraryFolder(); };

    reminderToggle.onClick = [this]
    {
        const auto on = reminderToggle.getToggleState();
        updateSettings ([on] (Settings& s) { s.streamingReminder = on; });
    };

    // Segment 1 gives 1 * 10 - 70 = -60 dBFS.
    threshold.onChange = [this] (int index) { updateSettings ([index] (Settings& s) { s.captureTrimThreshold = index * 10.0 - 70.0; }); };

    for (auto* child :
         std::initializer_list<juce::Component*> { &closeButton, &changeButton, &showButton, &doneButton, &reminderToggle, &threshold })
        addAndMakeVisible (child);
}

AppSettingsSheet::~AppSettingsSheet() = default;

//==================================================================================================
void AppSettingsSheet::open()
{
    errorText.clear();
    refreshFromSettings();
    setVisible (true);
    toFront (true);
    // Comes after setVisible(), because a hidden component can't take the keyboard focus.
    focus.take();
}

bool AppSettingsSheet::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey || key == juce::KeyPress::returnKey)
    {
        if (onClose)
            onClose();

        return true;
    }

    return SheetFocus::keepsKey (key);
}

void AppSettingsSheet::refreshFromSettings()
{
    const auto& settings = service.getSettings();
    // No notification, or setting the toggle from the settings could run its onClick and save them
    // again.
    reminderToggle.setToggleState (settings.streamingReminder, juce::dontSendNotification);

    // Sets the selection directly rather than through onChange, so a refresh never writes a
    // setting.
    if (const auto index = thresholdIndexFor (settings.captureTrimThreshold); index != threshold.selected)
    {
        threshold.selected = index;
        threshold.repaint();
    }

    // The folder path and errorText are painted by the sheet itself, not by a child, so they need
    // this repaint.
    repaint();
}

void AppSettingsSheet::updateSettings (const std::function<void (Settings&)>& change)
{
    // A copy of the whole record, so fields that the change doesn't touch are passed back as they
    // were.
    auto settings = service.getSettings();
    change (settings);
    service.applySettings (settings);
    refreshFromSettings();
}

int AppSettingsSheet::thresholdIndexFor (double dBFS)
{
    // -60 gives 1, -55 gives 1.5 and rounds up to 2, and -90 gives -2, which is limited to 0. A
    // stored value between segments, such as -63, shows as -60 but stays -63 until a segment is
    // chosen.
    return juce::jlimit (0, 2, (int) std::round ((dBFS + 70.0) / 10.0));
}

juce::String AppSettingsSheet::displayedPath (const juce::File& folder)
{
    return abbreviateHomePath (folder.getFullPathName(), juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName());
}

//==================================================================================================
void AppSettingsSheet::chooseLibraryFolder()
{
    const auto root = service.getLibrary().root;
    const auto start = root.isDirectory() ? root : root.getParentDirectory();
    // The answer may arrive after the sheet has been deleted; the weak reference is then null and
    // the answer is dropped.
    juce::WeakReference<AppSettingsSheet> self (this);

    chooser.run ("Choose the library folder", start, {},
                 juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                 [self] (const juce::File& chosen)
                 {
                     if (self != nullptr)
                         self->handleChosenFolder (chosen);
                 });
}

void AppSettingsSheet::handleChosenFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return;

    if (! folder.isDirectory())
    {
        // The reason the system gave, or that a file stands where a folder of the path should be.
        auto existing = folder;
        // Climbs to the nearest path that exists. A file system root is its own parent, which ends
        // the loop when nothing on the way exists.
        while (! existing.exists() && existing != existing.getParentDirectory())
            existing = existing.getParentDirectory();

        // With a file at /a/b, choosing /a/b/c stops the climb at b and the message names b, while
        // choosing /a/b itself reports that a file has that name. Creation is attempted only below
        // a real folder.
        const auto made = existing.isDirectory() ? folder.createDirectory()
                          : existing == folder   ? juce::Result::fail ("a file has that name")
                                                 : juce::Result::fail ("\"" + existing.getFileName() + "\" is a file, not a folder");

        if (made.failed() || ! folder.isDirectory())
        {
            // The system's message may end in a full stop; it is trimmed because the line below
            // adds one.
            const auto reason = made.failed() ? made.getErrorMessage().trimCharactersAtEnd (".") : juce::String ("it isn't a folder");
            errorText = "Couldn't use that folder: " + reason + ".";
            repaint();
            return;
        }
    }

    // Cleared before updateSettings(), whose refresh repaints the sheet.
    errorText.clear();
    updateSettings ([path = folder.getFullPathName()] (Settings& s) { s.libraryFolder = juce::File (path); });
}

void AppSettingsSheet::showLibraryFolder()
{
    const auto root = service.getLibrary().root;

    // The result isn't needed: the isDirectory() check that follows decides, whatever the cause of
    // a failure.
    if (! root.isDirectory())
        root.createDirectory();

    // A file (even an executable one) named as the root is never handed on: only a folder is shown.
    if (! root.isDirectory())
    {
        errorText = revealFailedNotice (root, "it isn't a folder that can be made");
        repaint();
        return;
    }

    revealInFileManager (root, *this,
                         [this] (const juce::String& notice)
                         {
                             errorText = notice;
                             repaint();
                         });
}

//==================================================================================================
void AppSettingsSheet::mouseUp (const juce::MouseEvent& e)
{
    // Only clicks on the backdrop close the sheet. The position and card are both in the sheet's
    // own coordinates.
    if (! card.contains (e.getPosition()) && onClose)
        onClose();
}

void AppSettingsSheet::resized()
{
    const auto bounds = getLocalBounds();
    const auto cx = bounds.getX() + (bounds.getWidth() - cardWidth) / 2;
    const auto cy = bounds.getY() + (bounds.getHeight() - cardHeight) / 2;
    card = { cx, cy, cardWidth, cardHeight };

    closeButton.setBounds (cx + 478, cy + 16, 24, 24);
    libraryHeading = { cx + 18, cy + 48, 484, 34 };
    folderBox = { cx + 18, cy + 82, 484, 34 };
    showButton.setBounds (cx + 390, cy + 87, 104, 24);
    // The box ends at cx + 502, so this button spans cx + 316 to cx + 386, 4 px before the show
    // button.
    changeButton.setBounds (folderBox.getRight() - 186, cy + 87, 70, 24);
    noteRow = { cx + 18, cy + 124, 484, 24 };
    captureHeading = { cx + 18, cy + 148, 484, 34 };
    thresholdRow = { cx + 18, cy + 182, 484, 26 };

    auto row = thresholdRow;
    auto natural = 12.0f;

    // Each segment gets its text width plus 18 px, and the control 12 px more: texts of 25, 25 and
    // 60 px need 12 + 110 + 54 = 176 px. The font here should match the one the control draws
    // with.
    for (const auto& item : threshold.items)
        natural += textWidth (Fonts::get (12.0f, 500, 0.0f), item) + 18.0f;

    const auto width = juce::jmin ((int) std::ceil (natural), row.getWidth());
    // removeFromRight() also shortens row, so what remains on the left becomes the label's area
    // below.
    threshold.setBounds (row.removeFromRight (width).withHeight (juce::jmax (0, row.getHeight() - 2)));
    thresholdLabel = row;

    reminderToggle.setBounds (cx + 18, cy + 216, 484, 24);
    doneButton.setBounds (card.reduced (18, 16).removeFromBottom (32).removeFromRight (90));
}

void AppSettingsSheet::paintRowHeading (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& text)
{
    g.setColour (Palette::hairline);
    g.fillRect (row.getX(), row.getY() + 6, row.getWidth(), 1);
    g.setColour (Palette::textPrimary);
    g.setFont (Fonts::get (12.5f, 700, 0.0f));
    // The text is centred in what is left under the top 12 px, clear of the hairline: 22 px of a
    // 34 px row.
    g.drawText (text, row.withTrimmedTop (juce::jmin (12, row.getHeight())), juce::Justification::centredLeft, false);
}

void AppSettingsSheet::paint (juce::Graphics& g)
{
    // An alpha of 0x8c, about 55 %, lets the app view show through around the card.
    g.fillAll (juce::Colour (0x8c0a0c14));

    drawSheetCard (g, card, 16.0f);

    g.setColour (Palette::textPrimary);
    g.setFont (Fonts::get (15.0f, 700, 0.0f));
    g.drawText ("Settings", juce::Rectangle<int> (card.getX() + 18, card.getY() + 16, card.getWidth() - 36, 24),
                juce::Justification::centredLeft, false);

    paintRowHeading (g, libraryHeading, "Library folder");

    const auto box = folderBox.toFloat();
    g.setColour (Palette::field);
    g.fillRoundedRectangle (box, 8.0f);
    g.setColour (Palette::hairline);
    // Inset by half a pixel so that the 1 px outline falls inside the box instead of straddling
    // its edge.
    g.drawRoundedRectangle (box.reduced (0.5f), 8.0f, 1.0f);

    auto icon = juce::Drawable::parseSVGPath (folderIcon);
    // Scaling by 0.875 turns a 16-unit icon into 14 px, which is then centred in the box's height.
    icon.applyTransform (
        juce::AffineTransform::scale (0.875f).translated (box.getX() + 10.0f, box.getY() + (box.getHeight() - 14.0f) / 2.0f));
    g.setColour (Palette::textMuted);
    g.strokePath (icon, juce::PathStrokeType (1.225f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (Palette::textPrimary);
    g.setFont (Fonts::get (12.5f, 600, 0.0f));
    // The text starts 34 px in and is 484 - 234 = 250 px wide, so it ends at 284, before the
    // change button at 298. Longer paths get an ellipsis.
    g.drawText (displayedPath (service.getLibrary().root),
                juce::Rectangle<int> (folderBox.getX() + 34, folderBox.getY(), juce::jmax (0, folderBox.getWidth() - 20 - 14 - 10 - 190),
                                      folderBox.getHeight()),
                juce::Justification::centredLeft, true);

    const auto note = noteRow.withHeight (juce::jmin (16, noteRow.getHeight()));

    if (errorText.isNotEmpty())
    {
        g.setColour (Palette::red);
        g.setFont (Fonts::get (11.0f, 500, 0.0f));
        g.drawFittedText (errorText, note, juce::Justification::topLeft, 3, 1.0f);
    }
    else
    {
        g.setColour (Palette::green);
        g.setFont (Fonts::get (11.0f, 600, 0.0f));
        // The embedded family has no tick: drawn as a shape, the text fits the row without shortening.
        const auto font = Fonts::get (11.0f, 600, 0.0f);
        drawSymbolText (g, noteText(), font, note.toFloat(), juce::Justification::centredLeft);
    }

    paintRowHeading (g, captureHeading, "Capture");

    g.setColour (Palette::textSecondary);
    g.setFont (Fonts::get (11.5f, 500, 0.0f));
    g.drawText ("Silence threshold for trimming", thresholdLabel, juce::Justification::centredLeft, false);

    // Placed relative to the Done button, so it follows if resized() moves that button.
    g.setColour (Palette::hairline);
    g.fillRect (card.getX() + 18, doneButton.getY() - 12, card.getWidth() - 36, 1);
}

} // namespace zizivedi::app
