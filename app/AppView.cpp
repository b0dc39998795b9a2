/*
 * Builds the window content and links its panels: the constructor hands each one callbacks that
 * lead back into the view's own methods. Selection runs from sidebar to list to detail pane, with
 * selectReference() keeping the last two on the same id. Library changes come in as change
 * messages and end in refreshLibrary(). One timer serves both the status message and the pending
 * analysis jobs, and stops itself when both are done. resized() stores the header areas that
 * painting and mouse handling use later, so layout has to run before either.
 */
#include "app/AppView.h"

#include "app/AppConstants.h"
#include "app/WindowBackground.h"
#include "ui/common/Fonts.h"
#include "ui/common/LogoMark.h"
#include "ui/common/Palette.h"
#include "ui/common/UpdateCheck.h"

namespace zizivedi::app
{

namespace
{
constexpr const char* settingsIcon =
    "M19.4 15a1.65 1.65 0 0 0 .33 1.82l.06.06a2 2 0 0 1-2.83 2.83l-.06-.06a1.65 1.65 0 0 0-1.82-.33 1.65 1.65 0 0 0-1 1.51V21a2 2 0 0 "
    "1-4 0v-.09A1.65 1.65 0 0 0 9 19.4a1.65 1.65 0 0 0-1.82.33l-.06.06a2 2 0 0 1-2.83-2.83l.06-.06a1.65 1.65 0 0 0 .33-1.82 1.65 "
    "1.65 0 0 0-1.51-1H3a2 2 0 0 1 0-4h.09A1.65 1.65 0 0 0 4.6 9a1.65 1.65 0 0 0-.33-1.82l-.06-.06a2 2 0 0 1 2.83-2.83l.06.06a1.65 "
    "1.65 0 0 0 1.82.33H9a1.65 1.65 0 0 0 1-1.51V3a2 2 0 0 1 4 0v.09a1.65 1.65 0 0 0 1 1.51 1.65 1.65 0 0 0 1.82-.33l.06-.06a2 2 0 0 1 "
    "2.83 2.83l-.06.06a1.65 1.65 0 0 0-.33 1.82V9a1.65 1.65 0 0 0 1.51 1H21a2 2 0 0 1 0 4h-.09a1.65 1.65 0 0 0-1.51 1z";

juce::Path settingsIconPath()
{
    auto path = juce::Drawable::parseSVGPath (settingsIcon);
    // The circle spans 9 to 15 in both directions, so it is centred on (12, 12), the middle of the
    // 24-unit box the button is given.
    path.addEllipse (9.0f, 9.0f, 6.0f, 6.0f);
    return path;
}

// Shared by paint(), which draws the name, and resized(), which measures it, so the mode switch
// stays clear of the text.
juce::Font brandFont()
{
    return Fonts::get (14.0f, 700, 0.0f);
}

/** A slot taken off the row, the control centred in it. */
juce::Rectangle<int> centred (juce::Rectangle<int> slot, int width, int height)
{
    return slot.withSizeKeepingCentre (width, height);
}
} // namespace

// Members are built in the order of their declaration, not of this list. captureView takes
// newReferenceSheet by reference, so the sheet has to stay declared before it.
AppView::AppView (LibraryService& serviceToUse)
    : service (serviceToUse)
    , collectionId (collectionAll)
    , addButton ("Add reference", juce::Drawable::parseSVGPath ("M8 3v10M3 8h10"), true)
    , settingsButton ("Settings", settingsIconPath(), 24.0f, true, 1.8f)
    , sidebar (serviceToUse)
    , list (serviceToUse)
    , detail (serviceToUse)
    , settingsSheet (serviceToUse)
    , newReferenceSheet (serviceToUse, "Select it in the library when ready")
    , captureView (serviceToUse, newReferenceSheet)
    , tooltips (*this, 600)
{
    // Setting the size runs resized() at once, so the children get their bounds here, before they
    // are added.
    setSize (logicalWidth, logicalHeight);
    setWantsKeyboardFocus (true);

    search.getProperties().set ("pill", true);
    search.setTextToShowWhenEmpty ("Search references", Palette::textMuted);
    search.setFont (Fonts::get (12.5f, 500, 0.0f));
    // The 32 px indent leaves room for the magnifier, which paintSearchFrame() draws from about 14
    // to 23 px inside the field.
    search.setIndents (32, 0);
    search.setJustification (juce::Justification::centredLeft);
    search.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black.withAlpha (0.18f));
    // Both outlines are invisible because paintSearchFrame() draws the field's frame, including
    // its focus colour.
    search.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    search.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);

    modeSwitch.onChange = [this] (int m) { setMode (m); };

    search.onTextChange = [this]
    {
        // Typing in the header while the capture screen is up brings the library back, where the
        // matches can be seen.
        if (mode != 0)
            setMode (0);

        list.setFilter (collectionId, search.getText());
    };

    search.onEscapeKey = [this]
    {
        search.clear();
        // The filter is reset here directly, so the list doesn't depend on clear() reporting a
        // text change.
        list.setFilter (collectionId, {});
        grabKeyboardFocus();
    };

    search.onReturnKey = [this]
    {
        list.selectAdjacent (0);
        grabKeyboardFocus();
    };

    settingsButton.onClick = [this] { showSettings(); };
    addButton.onClick = [this] { showAddMenu(); };
    sidebar.onNewFolder = [this] { newFolder(); };
    list.onRowMenu = [this] (const juce::String& id, juce::Point<int> position) { showRowMenu (id, position); };
    list.onRename = [this] (const juce::String& id) { rename (id); };
    detail.onMoreActions = [this] (juce::Point<int> position) { showRowMenu (detail.getReferenceId(), position); };
    detail.onNotice = [this] (const juce::String& notice) { setStatus (notice); };
    sidebar.onNotice = [this] (const juce::String& notice) { setStatus (notice); };
    tourWait.setCallback ([this] { maybeStartTour(); });
    // This first call only records the day and the recent count, giving the minute timer something
    // to compare with.
    followClock (juce::Time::getCurrentTime());
    clockWatch.setCallback ([this] { followClock (juce::Time::getCurrentTime()); });
    clockWatch.start (60 * 1000);

    sidebar.onSelectionChanged = [this] (const juce::String& id)
    {
        // Stored before the search is cleared, because the search callback filters by collectionId
        // and must already see the new collection.
        collectionId = id;

        if (search.getText().isNotEmpty())
            search.clear();

        list.setFilter (id, {});

        // A selection that the new collection also lists is kept; otherwise the first listed
        // reference takes over, or none when the list is empty.
        if (const auto ids = list.visibleIds(); ! ids.contains (list.getSelectedId()))
            selectReference (ids.isEmpty() ? juce::String() : ids[0]);
    };

    list.onSelectionChanged = [this] (const juce::String& id) { selectReference (id); };

    settingsSheet.onClose = [this]
    {
        settingsSheet.setVisible (false);
        grabKeyboardFocus();
    };

    captureView.onCaptureSaved = [this] (int jobId)
    {
        // The timer polls the job from now on: followJobs() reports a failure or, if the job asks
        // for it, selects the saved reference.
        pendingJobs.push_back (jobId);
        list.rebuild();
        startTimer (timerIntervalMs);
    };

    newReferenceSheet.onClosed = [this] { grabKeyboardFocus(); };

    for (auto* child :
         std::initializer_list<juce::Component*> { &modeSwitch, &search, &addButton, &settingsButton, &sidebar, &list, &detail })
        addAndMakeVisible (child);

    // These are added hidden and after the library panels, so they lie above them when shown. The
    // tour overlay follows last and covers them all.
    for (auto* child : std::initializer_list<juce::Component*> { &captureView, &settingsSheet, &newReferenceSheet, &aboutSheet })
        addChildComponent (child);

    aboutSheet.onClose = [this] { grabKeyboardFocus(); };
    aboutSheet.onCheckForUpdates = [this] { checkForUpdatesNow (this, appVersion); };

    addChildComponent (tourOverlay);
    tourOverlay.onFinished = [this]
    {
        // paintOverChildren() leaves out the search frame while the tour is visible, so the frame
        // has to be drawn again now.
        repaint();
        grabKeyboardFocus();
        // When the tour was due, handleStartUp() skipped the daily check; it runs here instead, so
        // its dialogs don't compete with the tour.
        checkForUpdatesDaily (this, appVersion);
    };

    service.addChangeListener (this);

    list.setFilter (collectionId, {});
    const auto ids = list.visibleIds();
    selectReference (ids.isEmpty() ? juce::String() : ids[0]);

    // Runs once the message loop gets to it, after construction. The view may be gone by then,
    // hence the weak reference. Whether the tour is due is read now, not when the message arrives.
    juce::MessageManager::callAsync (
        [view = juce::WeakReference<AppView> (this), tourDue = ! service.getTourMarks().hasSeen ("app")]
        {
            if (view != nullptr)
                view->handleStartUp (tourDue);
        });
}

// The service is held by reference and must outlive the view. Without this call it would keep a
// listener pointer to a destroyed object.
AppView::~AppView()
{
    service.removeChangeListener (this);
}

//==================================================================================================
void AppView::handleStartUp (bool tourDue)
{
    if (tourDue)
        tourWait.start (timerIntervalMs);
    else
        checkForUpdatesDaily (this, appVersion);
}

void AppView::maybeStartTour()
{
    // Returning without stopping tourWait means the next tick, 250 ms later, tries again until
    // nothing is in the way.
    if (! isShowing() || isSheetOpen() || juce::Component::getCurrentlyModalComponent (0) != nullptr)
        return;

    tourWait.stop();

    // Asked again because the tour may have been marked as seen since the start-up message read
    // the mark.
    if (service.getTourMarks().hasSeen ("app"))
        return;

    tourOverlay.onSeen = [this] { service.getTourMarks().markSeen ("app"); };

    if (mode != 0)
        setMode (0);

    tourOverlay.start (tourSteps());
}

// Each step carries a function for its target instead of a fixed rectangle, so the area is read
// from the current layout. The welcome step has none.
std::vector<TourOverlay::Step> AppView::tourSteps()
{
    return {
        { "Welcome to Zizivedi",
          "This is your reference library. Everything you add here also appears in the Zizivedi plugin, ready to compare against your mix.",
          {} },
        { "Add a Reference", "Add an audio file or drop one on the library. Zizivedi analyzes it and saves its curve.",
          [this] { return addButton.getBounds(); } },
        { "Capture from an App",
          "Capture a track while it plays in a music or streaming app. Pick the source, start recording, and play the track. Zizivedi "
          "will listen and build the reference curve as the track plays. Note: Captured audio is not saved on your computer for future "
          "use.",
          [this]
          {
              // The target is the right half of the switch: at a width of 244 it starts 122 px in
              // and is 122 px wide. An odd width gives the spare pixel to this half.
              const auto r = modeSwitch.getBounds();
              return juce::Rectangle<int> (r.getX() + r.getWidth() / 2, r.getY(), juce::jmax (0, r.getWidth() - r.getWidth() / 2),
                                           r.getHeight());
          } },
    };
}

void AppView::showSettings()
{
    settingsSheet.setBounds (getLocalBounds());
    settingsSheet.open();
}

//==================================================================================================
void AppView::setMode (int m)
{
    mode = m;
    // The switch is updated here too because the mode also changes without a click on it, from the
    // search field, the tour or a finished job.
    modeSwitch.selected = m;
    modeSwitch.repaint();

    for (auto* panel : std::initializer_list<juce::Component*> { &sidebar, &list, &detail })
        panel->setVisible (m == 0);

    captureView.setVisible (m == 1);
    repaint();
}

void AppView::setStatus (const juce::String& text)
{
    statusText = text;
    // When followJobs() sets a message during a timer tick, this count is what keeps
    // timerCallback() from stopping the timer at its end.
    statusTicks = statusTicksShown;
    startTimer (timerIntervalMs);
    repaint();
}

bool AppView::isSheetOpen() const
{
    return settingsSheet.isVisible() || newReferenceSheet.isVisible() || aboutSheet.isVisible();
}

void AppView::selectReference (const juce::String& id)
{
    list.setSelected (id);
    detail.setReference (id);
}

void AppView::refreshLibrary()
{
    sidebar.repaint();
    list.rebuild();

    // Looks in the whole library, not in the filtered list, so a selected reference that the
    // search hides stays in the detail pane. Only one that has left the library is replaced.
    if (service.getLibrary().find (list.getSelectedId()) != nullptr)
    {
        detail.refresh();
    }
    else
    {
        const auto ids = list.visibleIds();
        selectReference (ids.isEmpty() ? juce::String() : ids[0]);
    }

    // Runs a tick now, so a job that finished with this change is handled without waiting for the
    // timer. It also counts as one tick of the status message.
    timerCallback();
}

void AppView::followClock (juce::Time now)
{
    const auto today = localDateOf (now);
    const auto recent = countCollections (service.getLibrary().entries, now).recent;
    if (today == shownDay && recent == shownRecent)
        return;

    // Year 0 marks a day that was never set. That is the constructor's call, where a refresh would
    // come before the view is fully set up.
    const auto first = shownDay.year == 0;
    shownDay = today;
    shownRecent = recent;

    if (! first)
        refreshLibrary();
}

void AppView::showAbout()
{
    aboutSheet.setBounds (getLocalBounds());
    aboutSheet.show ({ appVersion });
}

void AppView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshLibrary();
}

//==================================================================================================
void AppView::timerCallback()
{
    // The message looks the same on every tick, so only the one that reaches zero repaints, to
    // remove it.
    if (statusTicks > 0 && --statusTicks == 0)
        repaint();

    // Comes after the countdown, so a failure reported in this tick keeps its full 24 ticks, and
    // before the stop test, which needs the updated job list.
    followJobs();

    if (pendingJobs.empty() && statusTicks == 0)
        stopTimer();
}

void AppView::followJobs()
{
    // Collects the jobs to ask about again; a job that isn't copied here is no longer followed.
    std::vector<int> kept;

    for (const auto jobId : pendingJobs)
    {
        const auto info = service.jobInfo (jobId);

        if (! info.has_value())
            continue;

        // Failed jobs are reported once and dropped. If two fail in the same tick, the later
        // message replaces the earlier one.
        if (info->finished && info->error.isNotEmpty())
        {
            // A blank title saves under the analysis's own name, so that is the one to name.
            const auto title = info->commit.title.isNotEmpty() ? info->commit.title : info->name;
            setStatus ("Couldn't add \"" + title + "\": " + info->error);
            continue;
        }

        // A job that has finished without an error but isn't committed yet stays in the list as
        // well, since its reference may still be saved.
        if (! info->committed)
        {
            kept.push_back (jobId);
            continue;
        }

        if (info->commit.reveal && info->referenceId.isNotEmpty())
        {
            // The rescan comes first so that the new reference is in the library before the list
            // is rebuilt and searched for it.
            service.rescanLibrary();
            list.rebuild();
            setMode (0);

            // The current collection or search may hide the new reference. The view then falls
            // back to the full collection with an empty search, so the selection is visible in the
            // list.
            if (! list.visibleIds().contains (info->referenceId))
            {
                collectionId = collectionAll;
                sidebar.selectedId = collectionAll;
                sidebar.repaint();
                search.clear();
                list.setFilter (collectionAll, {});
            }

            selectReference (info->referenceId);
        }
    }

    // Replaced only after the loop, which is still iterating over the old list until here.
    pendingJobs = std::move (kept);
}

//==================================================================================================
void AppView::resized()
{
    auto bounds = getLocalBounds();
    headerArea = bounds.removeFromTop (juce::jmin (headerHeight, bounds.getHeight()));
    bodyArea = bounds;

    auto row = headerArea.withTrimmedLeft (16).withTrimmedRight (14);
    // The row starts at 16 and the name is drawn at 47, 31 px further on, so 53 leaves about 22 px
    // between the name and the switch.
    row.removeFromLeft ((int) textWidth (brandFont(), "Zizivedi") + 53);
    modeSwitch.setBounds (centred (row.removeFromLeft (244), 244, 30));
    // The right side is cut from the edge inwards: settings, add button, search. A wider add
    // button therefore moves the search field left.
    settingsButton.setBounds (centred (row.removeFromRight (28), 28, 28));
    row.removeFromRight (12);
    const auto addWidth = addButton.idealWidth();
    addButton.setBounds (centred (row.removeFromRight (addWidth), addWidth, 32));
    row.removeFromRight (12);
    searchArea = centred (row.removeFromRight (220), 220, 32);
    search.setBounds (searchArea);

    auto body = bodyArea;
    sidebar.setBounds (body.removeFromLeft (214));
    list.setBounds (body.removeFromLeft (404));
    // The detail pane takes what is left: 1240 - 214 - 404 = 622 px at the normal width.
    detail.setBounds (body);
    captureView.setBounds (bodyArea);

    for (auto* sheet : std::initializer_list<juce::Component*> { &settingsSheet, &newReferenceSheet, &aboutSheet })
        sheet->setBounds (getLocalBounds());

    if (tourOverlay.stepCount() > 0)
    {
        tourOverlay.setBounds (getLocalBounds());
        // Showing the current step again makes the overlay fit the buttons' new positions.
        tourOverlay.showStep (tourOverlay.currentStep());
    }

    aboutArea = { 8, headerArea.getY(), 150, headerArea.getHeight() };
}

void AppView::paint (juce::Graphics& g)
{
    fillWindowBackground (g, getLocalBounds());

    g.setColour (juce::Colour (0x59141824));
    g.fillRect (headerArea);
    g.setColour (Palette::hairline);
    g.fillRect (0, headerArea.getBottom() - 1, getWidth(), 1);

    const auto headerH = (float) headerArea.getHeight();
    drawLogoMark (g, { 16.0f, (headerH - 22.0f) / 2.0f, 22.0f, 22.0f });

    g.setColour (Palette::textPrimary);
    g.setFont (brandFont());
    g.drawText ("Zizivedi", juce::Rectangle<float> (47.0f, 0.0f, 120.0f, headerH), juce::Justification::centredLeft, false);
}

void AppView::paintOverChildren (juce::Graphics& g)
{
    // Drawn above the children because the text field would cover it; left out during the tour so
    // that it doesn't show through on top of the overlay.
    if (! tourOverlay.isVisible())
        paintSearchFrame (g);

    if (statusText.isNotEmpty() && statusTicks > 0)
        paintStatus (g);

    if (dropHighlight)
        paintDropHighlight (g);
}

void AppView::paintSearchFrame (juce::Graphics& g)
{
    const auto r = searchArea.toFloat();
    g.setColour (search.hasKeyboardFocus (true) ? Palette::accentLight.withAlpha (0.6f) : Palette::hairline);
    // The half-pixel inset keeps the 1 px line inside the field, and a radius of half the height
    // gives round ends.
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                            juce::jmax (r.getHeight() - 1.0f, 0.0f), r.getHeight() / 2.0f, 1.0f);

    auto magnifier = juce::Drawable::parseSVGPath ("m10.5 10.5 3 3");
    magnifier.addEllipse (2.5f, 2.5f, 9.0f, 9.0f);
    // Scaling comes before the move: a 16-unit box becomes 13 px, so subtracting 6.5 centres it
    // vertically.
    magnifier.applyTransform (juce::AffineTransform::scale (0.8125f).translated (r.getX() + 12.0f, r.getY() + r.getHeight() / 2.0f - 6.5f));
    g.setColour (Palette::textMuted);
    g.strokePath (magnifier, juce::PathStrokeType (1.4625f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void AppView::paintStatus (juce::Graphics& g)
{
    const auto font = Fonts::get (12.0f, 600, 0.0f);
    const auto width = (float) getWidth();
    // The text gets 16 px on either side, and the box keeps at least 40 px from each window edge.
    // At 1240 px it stops at 1160, and longer text ends in an ellipsis.
    const auto boxWidth = juce::jmin (textWidth (font, statusText) + 32.0f, width - 80.0f);
    const auto x = (width - boxWidth) / 2.0f;
    const auto y = (float) getHeight() - 56.0f;

    g.setColour (Palette::popup.withAlpha (0.97f));
    g.fillRoundedRectangle (x, y, boxWidth, 34.0f, 10.0f);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (boxWidth - 1.0f, 0.0f), 33.0f, 10.0f, 1.0f);

    g.setColour (Palette::textPrimary);
    g.setFont (font);
    g.drawText (statusText, juce::Rectangle<float> (x + 16.0f, y, juce::jmax (boxWidth - 32.0f, 0.0f), 34.0f), juce::Justification::centred,
                true);
}

void AppView::paintDropHighlight (juce::Graphics& g)
{
    const auto r = getLocalBounds().reduced (10).toFloat();
    g.setColour (Palette::accent.withAlpha (0.16f));
    g.fillRoundedRectangle (r, 14.0f);

    juce::Path outline, dashed;
    outline.addRoundedRectangle (r, 14.0f);
    const float dashes[] { 8.0f, 6.0f };
    // The dashes, 8 px long with 6 px gaps, come back as a closed shape, which is why the result
    // is filled and not stroked.
    juce::PathStrokeType (2.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (Palette::accentLight);
    g.fillPath (dashed);

    g.setColour (juce::Colours::white);
    g.setFont (Fonts::get (18.0f, 700, 0.0f));
    g.drawText ("Drop to add a reference",
                juce::Rectangle<float> (r.getX(), r.getY() + (r.getHeight() - 30.0f) / 2.0f - 10.0f, r.getWidth(), 30.0f),
                juce::Justification::centred, false);

    g.setColour (juce::Colour (0xffcfd2ff));
    g.setFont (Fonts::get (12.5f, 500, 0.0f));
    // The arrow and the ellipsis are UTF-8 bytes, which a plain char string must not pass to
    // juce::String.
    g.drawText (juce::CharPointer_UTF8 ("Opens New reference, the same as Add reference \xe2\x86\x92 Audio file\xe2\x80\xa6"),
                juce::Rectangle<float> (r.getX(), r.getY() + (r.getHeight() - 20.0f) / 2.0f + 18.0f, r.getWidth(), 20.0f),
                juce::Justification::centred, false);
}

//==================================================================================================
void AppView::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (aboutArea.contains (e.getPosition()) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void AppView::mouseUp (const juce::MouseEvent& e)
{
    if (aboutArea.contains (e.getPosition()))
        showAbout();
}

//==================================================================================================
bool AppView::isInterestedInFileDrag (const juce::StringArray& files)
{
    juce::StringArray accepted;
    // The extensions are compared without their dot and ignoring case, so "Mix.ZARUDOR" matches
    // "zarudor". One accepted file among several is enough.
    accepted.addTokens (juce::String (audioExtensions) + ";zarudor", ";", {});

    for (const auto& path : files)
        if (accepted.contains (juce::File (path).getFileExtension().trimCharactersAtStart ("."), true))
            return true;

    return false;
}

// JUCE calls this only for files that isInterestedInFileDrag() accepted, so other drags never
// light up the window.
void AppView::fileDragEnter (const juce::StringArray&, int, int)
{
    dropHighlight = true;
    repaint();
}

void AppView::fileDragExit (const juce::StringArray&)
{
    dropHighlight = false;
    repaint();
}

} // namespace zizivedi::app
