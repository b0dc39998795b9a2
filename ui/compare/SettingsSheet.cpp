/*
 * Shows the settings as a card over a dimmed backdrop, with a scrolling Content that holds the
 * controls. show() loads the stored settings into the controls; after that a change goes through
 * apply(), which has collect() overlay the control values on the current settings and hands the
 * result to the library service and then the host. There is no separate save step, so load() must
 * fill the controls silently. The list of streaming targets has a variable length, and the
 * sections below it and the scroll height are derived from its row count.
 */
#include "ui/compare/SettingsSheet.h"

#include "library/LibraryService.h"
#include "library/TextMarks.h"
#include "library/TrackAnalyser.h"
#include "library/platform/Launcher.h"
#include "ui/common/DialogHelpers.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <cmath>

namespace zizivedi
{
namespace
{
using marks::minusSign;
// The alpha byte 0x8c is 140 of 255, about 55 %, so what lies behind the sheet stays visible.
const juce::Colour backdrop { 0x8c0a0c14 };

constexpr int limitItems = 61;   // -6 ... +24 dB in half-dB steps
constexpr int zeroLatencyId = 1; // mode ids 2 ... 6 are 1 ... 5 ms of lookahead
constexpr int vuIdOffset = 100;  // VU ids are the level + 100

const char* const protectionHelp = "Protection mutes the output when a sample (or, with lookahead, the true peak) goes "
                                   "over the limit. It can't protect against anything after the plugin.";
const char* const libraryHelp = "The VST3 plug-in and the Zizivedi app share this folder. Copy it to another computer "
                                "to move your references with their folders.";

// Ids start at 1 because a ComboBox uses 0 for "nothing selected". Id 1 gives -6 dB, id 13 gives 0
// dB and id 61 gives +24 dB; load() holds the inverse.
double limitOfId (int id)
{
    return (id - 1) * 0.5 - 6.0;
}

// Zero gets a plus sign too, so it reads "+0.0 dBFS".
juce::String limitText (double db)
{
    return ((db >= 0.0 ? "+" : "") + juce::String (db, 1)).replace ("-", minusSign) + " dBFS";
}

juce::Path crossIcon()
{
    return juce::Drawable::parseSVGPath ("M4 4l8 8M12 4l-8 8");
}

// y0 is the top of the section's first item. Text and rule are drawn in the 26 px above it, so the
// layout must leave that space free.
void paintHeading (juce::Graphics& g, const juce::String& text, int y0, int w)
{
    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (11.0f, 700, 0.12f));
    g.drawText (text, juce::Rectangle<int> (0, y0 - 26, w, 18), juce::Justification::bottomLeft, false);
    g.setColour (Palette::hairline);
    g.fillRect (0, y0 - 6, w, 1);
}
} // namespace

//==================================================================================================
SettingsSheet::Content::Content (SettingsSheet& owner)
    : sheet (owner)
{
    for (int id = 1; id <= limitItems; ++id)
        limitBox.addItem (limitText (limitOfId (id)), id);

    modeBox.addItem ("Zero latency (instant mute)", zeroLatencyId);
    for (int ms = 1; ms <= 5; ++ms)
        modeBox.addItem ("Lookahead " + juce::String (ms) + " ms (clean fade, true peak)", ms + 1);

    // The offset keeps the ids positive and away from the reserved 0: level -20 becomes 80 and
    // level 0 becomes 100.
    for (int level : { -20, -18, -14, -12, -8, 0 })
        vuBox.addItem (("0 VU = " + juce::String (level)).replace ("-", minusSign) + " dBFS", level + vuIdOffset);

    // The percentage itself is the id, which load() and collect() rely on.
    for (int percent : { 75, 100, 125, 150, 175, 200 })
        scaleBox.addItem (juce::String (percent) + "%", percent);

    limitBox.onChange = [this] { sheet.apply(); };
    modeBox.onChange = [this] { sheet.apply(); };
    vuBox.onChange = [this] { sheet.apply(); };
    scaleBox.onChange = [this]
    {
        // Must be set before apply(), because collect() writes the scale only when this flag is
        // on.
        scaleTouched = true;
        sheet.apply();
    };
    armedToggle.onClick = [this] { sheet.apply(); };
    rmsToggle.onClick = [this] { sheet.apply(); };
    changeButton.onClick = [this] { chooseLibrary(); };
    revealButton.onClick = [this] { Launcher::showInFileManager (sheet.host.getLibraryService().getLibrary().root); };
    rescanButton.onClick = [this]
    {
        auto& service = sheet.host.getLibraryService();
        // The change message follows the rescan, so listeners are notified only once that call has
        // returned.
        service.rescanLibrary();
        service.sendChangeMessage();
    };
    addTargetButton.onClick = [this] { addTarget(); };
    resetTargetsButton.onClick = [this] { resetTargets(); };

    for (auto* box : { &limitBox, &modeBox, &vuBox, &scaleBox })
        addAndMakeVisible (*box);
    addAndMakeVisible (armedToggle);
    addAndMakeVisible (rmsToggle);
    for (auto* button : { &changeButton, &revealButton, &rescanButton, &resetTargetsButton, &addTargetButton })
        addAndMakeVisible (*button);

    libraryLabel.setFont (Fonts::get (11.5f, 500, 0.0f));
    libraryLabel.setColour (juce::Label::textColourId, Palette::textSecondary);
    // Long paths are squeezed to 70 % of their width before they are cut short.
    libraryLabel.setMinimumHorizontalScale (0.7f);
    libraryLabel.setBorderSize ({});
    addAndMakeVisible (libraryLabel);
}

SettingsSheet::Content::~Content()
{
    // The rows hold callbacks into this object, so they go while its other members still exist.
    rows.clear();
}

// Everything is set with dontSendNotification. Otherwise the first control to change would call
// apply() and write back a half-filled sheet.
void SettingsSheet::Content::load (const Settings& s)
{
    // Inverse of limitOfId(), rounded to the nearest half dB: -1.0 gives (5.0 * 2) + 1 = 11, and
    // limitOfId(11) is -1.0 again.
    limitBox.setSelectedId ((int) std::nearbyint ((s.protectionLimitDb + 6.0) * 2.0) + 1, juce::dontSendNotification);
    // The clamp keeps a lookahead setting off the zero latency id: 0.2 ms rounds to 0, is raised
    // to 1 and selects id 2, while 2.6 ms selects id 4.
    modeBox.setSelectedId (s.protectionLookahead ? juce::jlimit (1, 5, (int) std::round (s.lookaheadMs)) + 1 : zeroLatencyId,
                           juce::dontSendNotification);
    armedToggle.setToggleState (s.protectionArmedByDefault, juce::dontSendNotification);
    rmsToggle.setToggleState (s.rmsAes17, juce::dontSendNotification);
    vuBox.setSelectedId ((int) std::round (s.vuCalibrationDb) + vuIdOffset, juce::dontSendNotification);
    // Picks the nearest quarter step: 1.25 gives 125, and 1.1 shows as 100. The stored 1.1
    // survives until the user picks a scale, as scaleTouched is cleared below.
    scaleBox.setSelectedId (25 * (int) std::nearbyint (s.uiScale * 4.0), juce::dontSendNotification);
    scaleTouched = false;
    libraryLabel.setText (s.libraryFolder.getFullPathName(), juce::dontSendNotification);

    targets = s.streamingTargets;
    rebuildTargets();
}

// Starts from base so that settings without a control, or whose control has nothing to say, pass
// through unchanged.
Settings SettingsSheet::Content::collect (Settings base) const
{
    base.protectionLimitDb = (float) limitOfId (limitBox.getSelectedId());

    const auto mode = modeBox.getSelectedId();
    base.protectionLookahead = mode >= 2;
    // In zero latency mode the stored lookahead time is left alone. Mode id 4 means 3 ms.
    if (base.protectionLookahead)
        base.lookaheadMs = mode - 1;

    base.protectionArmedByDefault = armedToggle.getToggleState();
    base.rmsAes17 = rmsToggle.getToggleState();

    // A calibration off the six levels selects none; it stays as stored.
    if (vuBox.getSelectedId() != 0)
        base.vuCalibrationDb = (float) (vuBox.getSelectedId() - vuIdOffset);

    if (scaleTouched)
        base.uiScale = (float) scaleBox.getSelectedId() / 100.0f;

    // getChildFile() returns an absolute path as it is and resolves a relative one against the
    // working directory.
    base.libraryFolder = juce::File::getCurrentWorkingDirectory().getChildFile (libraryLabel.getText());

    // The rows, not the targets member, hold the latest edits; targets is only the list from which
    // the rows were last built.
    base.streamingTargets.clear();
    for (const auto& row : rows)
        base.streamingTargets.push_back (row->target());

    return base;
}

void SettingsSheet::Content::chooseLibrary()
{
    const auto start = juce::File::getCurrentWorkingDirectory().getChildFile (libraryLabel.getText());
    // The answer may arrive after the sheet has been destroyed, so the callback holds a weak
    // reference and checks it first.
    juce::WeakReference<Content> safe (this);

    chooser.run ("Choose the library folder", start, {},
                 juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                 [safe] (const juce::File& result)
                 {
                     if (safe == nullptr || result == juce::File())
                         return;

                     safe->libraryLabel.setText (result.getFullPathName(), juce::dontSendNotification);
                     // The label was set silently and has no change callback, so the new folder
                     // must be applied explicitly.
                     safe->sheet.apply();
                 });
}

void SettingsSheet::Content::rebuildTargets()
{
    // All rows are rebuilt after each structural change because every row's remove callback
    // captures its index, which would be wrong once an earlier row is gone.
    rows.clear();

    for (size_t i = 0; i < targets.size(); ++i)
    {
        const auto index = (int) i;
        rows.push_back (std::make_unique<TargetRow> (
            *this, targets[i], [this] { sheet.apply(); }, [this, index] { removeTarget (index); }));
    }

    // Content::resized() derives the new height from the row count; the sheet's resized() then
    // gives the content that height inside the viewport.
    resized();
    sheet.resized();
}

void SettingsSheet::Content::addTarget()
{
    // Reads the list back from the rows first, so edits made there are not lost in the rebuild.
    // Only the targets of the collected settings are used, hence the default base.
    targets = collect ({}).streamingTargets;
    targets.push_back ({ "New target", -14.0, -1.0 });
    rebuildTargets();
    sheet.apply();
}

void SettingsSheet::Content::removeTarget (int index)
{
    targets = collect ({}).streamingTargets;

    if (juce::isPositiveAndBelow (index, (int) targets.size()))
        targets.erase (targets.begin() + index);

    rebuildTargets();
    sheet.apply();
}

void SettingsSheet::Content::resetTargets()
{
    // Unlike adding or removing, this does not collect the rows first: their edits are replaced by
    // the defaults and applied at once.
    targets = Settings::defaultStreamingTargets();
    rebuildTargets();
    sheet.apply();
}

int SettingsSheet::Content::targetsBottom() const noexcept
{
    // 18 px for the column titles plus 32 px per row; three rows end 18 + 96 = 114 px below
    // targetsTop.
    return targetsTop + 18 + 32 * (int) rows.size();
}

void SettingsSheet::Content::resized()
{
    const int w = getWidth();
    // Everything placed relative to e moves down by 32 px for each target row, while the sections
    // above the list stay fixed.
    const int e = targetsBottom();

    limitBox.setBounds (170, 34, w - 170, 28);
    modeBox.setBounds (170, 70, w - 170, 28);
    armedToggle.setBounds (0, 106, w, 24);
    protectionHelpArea = { 0, 138, w, 34 };

    libraryLabel.setBounds (0, 214, w, 20);
    changeButton.setBounds (0, 240, 110, 28);
    revealButton.setBounds (118, 240, 130, 28);
    rescanButton.setBounds (256, 240, 90, 28);
    libraryHelpArea = { 0, 276, w, 34 };

    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setTop (targetsTop + 18 + 32 * (int) i, w);
    addTargetButton.setBounds (0, e, 110, 28);
    resetTargetsButton.setBounds (118, e, 150, 28);

    rmsToggle.setBounds (0, e + 74, w, 24);
    vuBox.setBounds (170, e + 106, w - 170, 28);
    scaleBox.setBounds (170, e + 176, w - 170, 28);
    aboutArea = { 0, e + 246, w, 60 };

    // The about text ends at e + 306, which leaves 40 px of space at the bottom.
    contentHeight = e + 346;
}

juce::String SettingsSheet::Content::aboutText() const
{
    // Builds three lines, the most that paint() allows for this area.
    return juce::String ("Zizivedi " ZIZIVEDI_VERSION "   ") + juce::String::charToString ((juce::juce_wchar) 0x00b7)
           + "   analysis version " + juce::String (TrackAnalyser::analysisVersion) + "\nHost: " + sheet.host.hostDescription()
           + "\nSettings file: " + Settings::file().getFullPathName();
}

void SettingsSheet::Content::paint (juce::Graphics& g)
{
    const int w = getWidth();

    // Headings take their position from the controls, so paint() follows the row count without
    // offsets of its own.
    paintHeading (g, "PROTECTION", limitBox.getY(), w);
    paintHeading (g, "LIBRARY", libraryLabel.getY(), w);
    paintHeading (g, "STREAMING TARGETS", targetsTop, w);
    paintHeading (g, "METERS", rmsToggle.getY(), w);
    paintHeading (g, "DISPLAY", scaleBox.getY(), w);
    paintHeading (g, "ABOUT", aboutArea.getY(), w);

    g.setColour (Palette::textSecondary);
    g.setFont (Fonts::get (12.0f, 600, 0.0f));
    const std::pair<const char*, const juce::ComboBox*> labels[] = {
        { "Limit", &limitBox }, { "Mode", &modeBox }, { "VU calibration", &vuBox }, { "Window size", &scaleBox }
    };
    for (const auto& [text, box] : labels)
        g.drawText (text, juce::Rectangle<int> (0, box->getY(), 160, 28), juce::Justification::centredLeft, true);

    g.setColour (Palette::textMuted);
    g.setFont (Fonts::get (11.0f, 500, 0.0f));
    g.drawFittedText (protectionHelp, protectionHelpArea, juce::Justification::topLeft, 3, 1.0f);
    g.drawFittedText (libraryHelp, libraryHelpArea, juce::Justification::topLeft, 4, 1.0f);

    g.drawText ("NAME", juce::Rectangle<int> (0, targetsTop, 220, 14), juce::Justification::centredLeft, true);
    g.drawText ("LOUDNESS (LUFS)", juce::Rectangle<int> (228, targetsTop, 100, 14), juce::Justification::centredLeft, true);
    g.drawText ("CEILING (dBTP)", juce::Rectangle<int> (326, targetsTop, 100, 14), juce::Justification::centredLeft, true);

    g.setColour (Palette::textSecondary);
    g.setFont (Fonts::get (11.5f, 500, 0.0f));
    g.drawFittedText (aboutText(), aboutArea, juce::Justification::topLeft, 3, 1.0f);
}

//==================================================================================================
SettingsSheet::SettingsSheet (HostServices& hostToUse)
    : host (hostToUse)
    , closeButton ("Close", crossIcon(), 16.0f, true, 1.8f)
{
    // The sheet does not hide itself; it only asks through onClose, which may be unset.
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    setWantsKeyboardFocus (true);
    content = std::make_unique<Content> (*this);
    // With false the viewport does not take ownership, since the unique_ptr already deletes the
    // content.
    viewport.setViewedComponent (content.get(), false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (6);

    addAndMakeVisible (viewport);
    addAndMakeVisible (closeButton);
}

SettingsSheet::~SettingsSheet()
{
    // Detaches the content while both objects still exist, whatever order the members are
    // destroyed in.
    viewport.setViewedComponent (nullptr, false);
}

void SettingsSheet::show()
{
    // Reloads at each opening, so the controls show the settings in force now. Focus is taken
    // last, because a JUCE component can receive it only while it is showing.
    content->load (host.getLibraryService().getSettings());
    resized();
    setVisible (true);
    toFront (true);
    focus.take();
}

bool SettingsSheet::keyPressed (const juce::KeyPress& key)
{
    return SheetFocus::keepsKey (key);
}

void SettingsSheet::apply()
{
    auto& service = host.getLibraryService();
    // A copy, not a reference, so the old scale can still be compared after applySettings().
    const auto previous = service.getSettings();
    const auto next = content->collect (previous);

    service.applySettings (next);
    host.settingsChanged();

    // An exact comparison is enough: an untouched scale passes through collect() unchanged, so
    // rounding for display cannot trigger the callback.
    if (! (next.uiScale == previous.uiScale) && onScaleChanged)
        onScaleChanged();
}

void SettingsSheet::resized()
{
    const int h = getHeight();
    // The card is at most 600 px high with at least 20 px above and below: a height of 800 gives
    // 600 at y 100, a height of 500 gives 460 at y 20.
    const int cardHeight = juce::jmin (h, 640) - 40;
    card = { (getWidth() - cardWidth) / 2, (h - cardHeight) / 2, cardWidth, cardHeight };

    // Title, gap and viewport take their share of the inner height in that order, so a very low
    // window shrinks the list first and no height turns negative. With 30 px left, the title gets
    // 26, the gap 4 and the viewport 0.
    const auto innerHeight = juce::jmax (cardHeight - 32, 0);
    const auto titleHeight = juce::jmin (26, innerHeight);
    closeButton.setBounds (card.getX() + 474, card.getY() + 16, 26, titleHeight);

    const auto gap = juce::jmin (6, innerHeight - titleHeight);
    const auto top = card.getY() + 16 + titleHeight + gap;
    viewport.setBounds (card.getX() + 20, top, 480, card.getY() + 16 + innerHeight - top);

    // The first call sets the width, resized() recomputes the height from the current rows, and
    // the second call adopts it. The explicit resized() is needed because setSize() does not
    // trigger one when the size stays the same.
    content->setSize (Content::width, content->getContentHeight());
    content->resized();
    content->setSize (Content::width, content->getContentHeight());
}

void SettingsSheet::paint (juce::Graphics& g)
{
    g.fillAll (backdrop);

    drawSheetCard (g, card, 16.0f);

    g.setColour (Palette::textPrimary);
    g.setFont (Fonts::get (15.0f, 700, 0.01f));
    g.drawText ("Settings",
                juce::Rectangle<int> (card.getX() + 20, card.getY() + 16, juce::jmax (card.getWidth() - 40, 0),
                                      juce::jmin (26, juce::jmax (card.getHeight() - 32, 0))),
                juce::Justification::centredLeft, false);
}

void SettingsSheet::mouseUp (const juce::MouseEvent& e)
{
    // Events relayed from another component are ignored, as their position is relative to that
    // component and not to the sheet.
    if (e.eventComponent != this)
        return;

    const auto p = e.getPosition();
    // A release on the backdrop closes the sheet like the close button does.
    if (! card.contains (p) && onClose)
        onClose();
}

} // namespace zizivedi
