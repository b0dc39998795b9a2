/*
 * Runs the sheet from opening to commit or cancel around one analysis job. openForFile() describes
 * the file, starts the job and a timer; each tick stores the job's state in lastJobInfo, from
 * which updateButtons() derives the buttons. A nonzero jobId means the sheet still owns an
 * uncommitted job: commit() hands it to the service and dismiss() cancels it, and both set jobId
 * to 0. openForCapture() builds on openForFile() and then replaces some of what it set. The card's
 * layout depends on the error, notice, folder and capture state, so code that changes these calls
 * resized().
 */
#include "ui/common/NewReferenceSheet.h"

#include "ui/common/DialogHelpers.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

namespace zizivedi
{
namespace
{
constexpr int topLevelId = 1;
// The last three match the row changes in resized(): a new folder adds 32 + 10, a notice makes its
// row 40 instead of 10, and an error swaps the 118 px progress area for a 70 px box.
constexpr int cardHeight = 486, newFolderExtra = 42, noticeExtra = 30, errorSaving = 48;
constexpr int captureLinePitch = 13; // one more line of the capture's details in the file row

// Upper case, because preselectColour() compares these codes as text with the library's colours in
// upper case.
juce::String colourCode (juce::Colour c)
{
    return "#" + c.toDisplayString (false).toUpperCase();
}

void styleEditor (juce::TextEditor& editor)
{
    editor.setFont (Fonts::get (13.0f, 600, 0.0f));
    editor.setIndents (10, 6);
    editor.setJustification (juce::Justification::centredLeft);
}
} // namespace

// Copies the text between matches and puts "~" for each match. For /mnt/home/al/x and /home/al the
// match is at 4 and ends at 12, giving "/mnt", "/~" and the rest, "/x". The prefix includes its
// leading slash, so that is written back except at the path's start.
juce::String abbreviateHomePath (const juce::String& path, const juce::String& home)
{
    const auto prefix = home.trimCharactersAtEnd ("/");

    // An empty home or "/" trims down to nothing, which leaves no folder to look for.
    if (! prefix.startsWithChar ('/'))
        return path;

    juce::String shown;
    int from = 0;

    for (auto at = path.indexOf (prefix); at >= 0; at = path.indexOf (at + 1, prefix))
    {
        // Whole folders only: /home/al is not the start of /home/alice.
        const auto end = at + prefix.length();

        // The search moves on by one character, so it can find a match that overlaps one already
        // replaced. With home /a/a, the path /a/a/a matches at 0 and 2; the second lies before
        // from (4) and is skipped, giving ~/a.
        if (at < from || (end < path.length() && path[end] != '/'))
            continue;

        shown << path.substring (from, at) << (at == 0 ? "~" : "/~");
        from = end;
    }

    return shown + path.substring (from);
}

NewReferenceSheet::NewReferenceSheet (LibraryService& libraryService, const juce::String& optionText)
    : service (libraryService)
    , closeButton ("Cancel", juce::Drawable::parseSVGPath ("M4 4l8 8M12 4l-8 8"), 16.0f, true, 1.8f)
    , optionToggle (optionText)
{
    for (auto* link : { &changeButton, &replaceLink })
    {
        link->getProperties().set ("link", true);
        link->setColour (juce::TextButton::textColourOffId, Palette::accentLight);
    }

    addButton.setColour (juce::TextButton::buttonColourId, Palette::accent);
    addButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));

    styleEditor (titleEditor);
    styleEditor (folderNameEditor);
    folderNameEditor.setTextToShowWhenEmpty ("Folder name, e.g. Trailer", Palette::textMuted);

    addAndMakeVisible (closeButton);
    addAndMakeVisible (changeButton);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (addButton);
    addAndMakeVisible (titleEditor);
    addAndMakeVisible (folderBox);
    addAndMakeVisible (optionToggle);
    addAndMakeVisible (replaceLink);
    // Starts hidden; resized() shows it in new-folder mode.
    addChildComponent (folderNameEditor);

    closeButton.onClick = [this] { dismiss(); };
    cancelButton.onClick = [this] { dismiss(); };
    changeButton.onClick = [this] { chooseFile(); };
    addButton.onClick = [this] { commit(); };
    replaceLink.onClick = [this]
    {
        replaceExisting = true;
        updateButtons();
    };
    // Consent to replace holds for the name it was given for, so another name or folder withdraws
    // it.
    titleEditor.onTextChange = [this]
    {
        replaceExisting = false;
        updateButtons();
    };
    titleEditor.onReturnKey = [this] { commit(); };
    titleEditor.onEscapeKey = [this] { dismiss(); };
    folderNameEditor.onReturnKey = [this] { commit(); };
    folderNameEditor.onEscapeKey = [this] { dismiss(); };
    folderNameEditor.onTextChange = [this] { updateButtons(); };
    folderBox.onChange = [this]
    {
        newFolderMode = folderBox.getSelectedId() == newFolderId;
        replaceExisting = false;
        // Comes before the focus is taken, because it makes folderNameEditor visible and JUCE
        // gives the keyboard focus only to a component that is showing.
        resized();
        updateButtons();

        if (newFolderMode)
            focus.take();
    };
    optionToggle.onClick = [this] { activateWhenReady = optionToggle.getToggleState(); };
}

NewReferenceSheet::~NewReferenceSheet()
{
    stopTimer();
}

void NewReferenceSheet::openForFile (const juce::File& audio)
{
    // Back to the plain file variant, also when the sheet last served a capture; openForCapture()
    // sets the details again afterwards.
    captureDetails.reset();
    changeButton.setVisible (true);
    cancelButton.setButtonText ("Cancel");

    // Still set when another file is chosen while the sheet is open; that job would otherwise run
    // on with nothing here holding its id.
    if (jobId != 0)
        service.cancelJob (jobId);

    file = audio;
    const auto info = service.describeAudioFile (file);
    fileError = info.error;
    fileDescription = info.summary;
    suggestedName = info.title;
    sourceHash = info.hash;
    sourceSize = info.size;

    // A file with an error gets no job: jobId stays 0, the first timer tick stops the poll and
    // commit() returns at once.
    jobId = fileError.isEmpty() ? service.startAnalysis (file) : 0;
    // Otherwise the previous file's finished state would count for this one until the first poll.
    lastJobInfo.reset();
    replaceExisting = false;

    // Set without a change message, so onTextChange doesn't run while the fields are half filled.
    titleEditor.setText (suggestedName, false);
    preselectColour();
    refillFolders();
    // Set by hand, since refillFolders() selects the top level without notifying
    // folderBox.onChange.
    newFolderMode = false;
    folderNameEditor.clear();

    activateWhenReady = true;
    optionToggle.setToggleState (true, juce::dontSendNotification);

    setVisible (true);
    toFront (true);
    // Called directly because the sheet's bounds may be unchanged since the last open, and JUCE
    // then wouldn't call it.
    resized();
    updateButtons();
    focus.take();
    titleEditor.selectAll();

    startTimer (pollIntervalMs);
}

// openForFile() must run first: it clears captureDetails and sets the name, hash and button text
// that are replaced here.
void NewReferenceSheet::openForCapture (const juce::File& keptAudio, const CaptureDetails& details)
{
    openForFile (keptAudio);
    captureDetails = details;

    // With no hash sourceAlreadyInLibrary() is false, so a capture gets no room for that notice.
    sourceHash.clear();
    suggestedName = details.name;
    titleEditor.setText (suggestedName, false);
    titleEditor.selectAll();

    changeButton.setVisible (false);
    cancelButton.setButtonText ("Discard");
    // Laid out again, as the capture's text may take up to two more lines in the file row.
    resized();
    updateButtons();
}

void NewReferenceSheet::chooseFile()
{
    const auto start = file.exists() ? file.getParentDirectory() : juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    // The sheet may be deleted before the chooser answers; the weak reference then turns null and
    // the answer is dropped.
    juce::WeakReference<NewReferenceSheet> safe (this);

    chooser.run ("Choose a reference track", start, audioFileWildcard(),
                 juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                 [safe] (const juce::File& chosen)
                 {
                     if (safe != nullptr && chosen != juce::File())
                         safe->openForFile (chosen);
                 });
}

// Takes the first palette colour that no library entry uses, or the first of the palette when all
// are taken.
void NewReferenceSheet::preselectColour()
{
    juce::StringArray used;
    for (const auto& entry : service.getLibrary().entries)
        used.addIfNotAlreadyThere (entry.colour.toUpperCase());

    colour = colourCode (Palette::referenceColours[0]);

    for (const auto& c : Palette::referenceColours)
    {
        if (! used.contains (colourCode (c)))
        {
            colour = colourCode (c);
            break;
        }
    }
}

void NewReferenceSheet::refillFolders()
{
    folderBox.clear (juce::dontSendNotification);
    folderBox.addItem ("Top level", topLevelId);

    // Folders follow the top level in library order: two folders get the ids 2 and 3.
    int id = topLevelId + 1;
    for (const auto& folder : service.getLibrary().folders)
        folderBox.addItem (folder, id++);

    folderBox.addSeparator();
    folderBox.addItem ("New folder...", newFolderId);
    folderBox.setSelectedId (topLevelId, juce::dontSendNotification);
}

juce::String NewReferenceSheet::folderName() const
{
    if (newFolderMode)
    {
        const auto typed = folderNameEditor.getText().trim();
        return typed.isEmpty() ? juce::String ("New folder") : typed;
    }

    // Relies on newFolderMode following the selection: the "New folder..." item also has an id
    // above topLevelId, and its label would be returned as a folder name.
    return folderBox.getSelectedId() > topLevelId ? folderBox.getText() : juce::String();
}

bool NewReferenceSheet::sourceAlreadyInLibrary() const
{
    return sourceHash.isNotEmpty() && service.getLibrary().findBySource (sourceHash, sourceSize) != nullptr;
}

// Derives the replace link, the title's outline and the add button from the current fields, so it
// must run after a change to any of them. A running analysis leaves the add button enabled and
// only changes its wording.
void NewReferenceSheet::updateButtons()
{
    const bool finished = lastJobInfo.has_value() && lastJobInfo->finished;
    const bool failed = fileError.isNotEmpty() || (finished && lastJobInfo->error.isNotEmpty());
    const bool done = fileError.isNotEmpty() || finished;
    const auto title = titleEditor.getText().trim();

    const bool clash = ! newFolderMode && title.isNotEmpty() && ! replaceExisting && service.getLibrary().contains (title, folderName());

    // The notice row changes the card's height, so a new layout is needed, but only when the link
    // appears or goes, not on each 50 ms poll.
    if (clash != replaceLink.isVisible())
    {
        replaceLink.setVisible (clash);
        resized();
    }

    if (clash)
    {
        titleEditor.setColour (juce::TextEditor::outlineColourId, Palette::yellow);
        titleEditor.setColour (juce::TextEditor::focusedOutlineColourId, Palette::yellow);
    }
    else
    {
        titleEditor.setColour (juce::TextEditor::outlineColourId, Palette::hairline.withAlpha (0.12f));
        // Drops the override, so the focused outline gets its colour from the look and feel again.
        titleEditor.removeColour (juce::TextEditor::focusedOutlineColourId);
    }

    // A name clash alone doesn't disable the button; commit() then passes replaceSameName as
    // false.
    addButton.setEnabled (! failed && title.isNotEmpty());

    if (captureDetails.has_value())
        addButton.setButtonText (done ? "Save reference" : "Save now, keep analyzing");
    else
        addButton.setButtonText (done ? "Add reference" : "Add now, keep analyzing");

    repaint();
}

void NewReferenceSheet::commit()
{
    // The Return key gets here without the button, so its state is checked again. A second call
    // after a commit stops at jobId 0.
    if (! addButton.isEnabled() || jobId == 0)
        return;

    LibraryService::Commit request;
    request.title = titleEditor.getText().trim();
    request.folder = folderName();
    request.colour = colour;
    request.reveal = activateWhenReady;
    request.replaceSameName = replaceExisting;

    // The folder is created at commit and not while its name is typed, so cancelling leaves no
    // folder behind.
    if (newFolderMode)
        service.createFolder (request.folder);

    // Runs once the request is filled, so the owner can change any of its fields.
    if (captureDetails.has_value() && onPrepareCommit)
        onPrepareCommit (request);

    const auto committed = jobId;
    service.requestCommit (committed, request);
    // Cleared before onCommitted runs, so that a dismiss() or openForFile() from there can't
    // cancel the job just handed over.
    jobId = 0;

    if (onCommitted)
        onCommitted (committed);

    stopTimer();
    setVisible (false);
    // Dropped without onCancelled, which is for captures given up through dismiss().
    captureDetails.reset();

    if (onClosed)
        onClosed();
}

// The editors handle Return and Esc through their own callbacks; this serves keys that a focused
// child leaves unused, or that reach the sheet itself.
bool NewReferenceSheet::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
        dismiss();
    else if (key == juce::KeyPress::returnKey)
        commit();
    else
        return SheetFocus::keepsKey (key);

    return true;
}

void NewReferenceSheet::dismiss()
{
    stopTimer();

    if (jobId != 0)
        service.cancelJob (jobId);
    jobId = 0;

    setVisible (false);

    // Tested and fired before the details are cleared, so the owner can still read them through
    // getCaptureDetails().
    if (captureDetails.has_value() && onCancelled)
        onCancelled();

    captureDetails.reset();

    if (onClosed)
        onClosed();
}

void NewReferenceSheet::timerCallback()
{
    // Polls only while an analysis runs: a finished one (or none) changes nothing more here.
    if (jobId == 0)
    {
        stopTimer();
        return;
    }

    lastJobInfo = service.jobInfo (jobId);
    updateButtons();
    repaint (progressBounds);

    // Stops only after the finished state was stored and shown. An empty info keeps the poll
    // going.
    if (lastJobInfo.has_value() && lastJobInfo->finished)
        stopTimer();
}

void NewReferenceSheet::showJobInfoForTesting (std::optional<LibraryService::JobInfo> info)
{
    // A further tick would overwrite the given info.
    stopTimer();
    lastJobInfo = std::move (info);
    updateButtons();
}

void NewReferenceSheet::mouseUp (const juce::MouseEvent& e)
{
    // Converted to the sheet's coordinates, in which swatchBounds is laid out; the index then
    // picks the palette colour of the same place.
    const auto p = e.getEventRelativeTo (this).getPosition();

    for (size_t i = 0; i < swatchBounds.size(); ++i)
    {
        if (swatchBounds[i].contains (p))
        {
            colour = colourCode (Palette::referenceColours[i]);
            repaint (colourRowBounds);
            return;
        }
    }
}

juce::String NewReferenceSheet::getTooltip()
{
    return findTip (tooltipAreas, getMouseXYRelative().toFloat());
}

// Sums the card's height from the current state, centres it and hands out rows from top to bottom.
// At the full 486 px the padding and rows use 416, leaving 70 for the footer and buttons; each
// extra height matches its rows, so those 70 stay the same in every state.
void NewReferenceSheet::resized()
{
    const bool notice = replaceLink.isVisible() || sourceAlreadyInLibrary();
    const int fileRowExtra = (captureLineCount() - 1) * captureLinePitch;
    const int wanted = cardHeight + (newFolderMode ? newFolderExtra : 0) + (notice ? noticeExtra : 0)
                       - (fileError.isNotEmpty() ? errorSaving : 0) + fileRowExtra;
    // Keeps 10 px free above and below in a low window, and never goes negative.
    const int cardH = juce::jmax (0, juce::jmin (getHeight() - 20, wanted));
    cardBounds = { (getWidth() - cardWidth) / 2, (getHeight() - cardH) / 2, cardWidth, cardH };

    const int cx = cardBounds.getX();
    const int x = cx + 18, w = 404;
    int y = cardBounds.getY() + 16;
    int remaining = juce::jmax (cardH - 32, 0);

    // Gives a row no more than what is left: with 20 px remaining, take (32) returns 20 and later
    // rows get height 0, so a squeezed card loses its lower rows instead of overflowing.
    auto take = [&] (int height)
    {
        const auto h = juce::jmin (height, remaining);
        const juce::Rectangle<int> r (x, y, w, h);
        y += h;
        remaining -= h;
        return r;
    };

    const auto header = take (24);
    closeButton.setBounds (cx + 398, header.getY(), 24, header.getHeight());
    take (12);

    fileRowBounds = take (54 + fileRowExtra);
    changeButton.setBounds (cx + 342, fileRowBounds.getY() + 13, 74, juce::jmax (0, fileRowBounds.getHeight() - 26));
    take (12);

    // On an error this row has no height and the error box takes its place.
    progressBounds = take (fileError.isEmpty() ? 118 : 0);
    plotBounds = { cx + 28, progressBounds.getY() + 8, 384, 74 };
    errorBounds = fileError.isNotEmpty() ? take (70) : juce::Rectangle<int>();
    take (12);

    nameRowBounds = take (32);
    titleEditor.setBounds (cx + 90, nameRowBounds.getY(), 332, nameRowBounds.getHeight());

    const auto noticeRow = take (notice ? 40 : 10);
    noticeBounds = { cx + 90, noticeRow.getY(), 332, noticeRow.getHeight() };
    replaceLink.setBounds (cx + 84, noticeRow.getY() + 20, 170, 18);

    folderRowBounds = take (32);
    folderBox.setBounds (cx + 90, folderRowBounds.getY(), 332, folderRowBounds.getHeight());
    take (10);

    if (newFolderMode)
    {
        newFolderRowBounds = take (32);
        folderNameEditor.setBounds (cx + 90, newFolderRowBounds.getY(), 332, newFolderRowBounds.getHeight());
        take (10);
    }
    else
    {
        newFolderRowBounds = {};
    }
    folderNameEditor.setVisible (newFolderMode);

    colourRowBounds = take (26);
    for (int i = 0; i < (int) swatchBounds.size(); ++i)
        swatchBounds[(size_t) i] = { cx + 90 + 31 * i, colourRowBounds.getY() + colourRowBounds.getHeight() / 2 - 10, 20, 20 };
    take (10);

    optionToggle.setBounds (take (22));
    take (10);

    // The buttons sit on the card's lower padding edge rather than at y. Of 70 px left they take
    // 34, and the footer gets the 36 above them less an 8 px gap, so 28.
    const auto buttonHeight = juce::jmin (34, remaining);
    const auto bottom = y + remaining;
    addButton.setBounds (cx + 232, bottom - buttonHeight, 190, buttonHeight);
    cancelButton.setBounds (cx + 134, bottom - buttonHeight, 90, buttonHeight);
    remaining -= buttonHeight;

    footerBounds = { x, y, w, juce::jmax (0, remaining - 8) };
}

} // namespace zizivedi
