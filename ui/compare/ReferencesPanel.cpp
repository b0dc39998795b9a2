/*
 * Lays out and runs the list of references at the side of the compare view, as folders with rows
 * or, when collapsed, as a column of dots. The view store, the reference choice and the library
 * service hold the lasting state; the rows are derived from them and rebuilt on every layout.
 * Changes therefore go to a store first, then relayout rebuilds the rows, sizes the scrolled
 * content and brings a newly chosen reference into view. tick drives the animations and turns
 * finished analysis jobs into highlights, choices or an error message. Row pointers and entry
 * pointers last only until the next rebuild or library change.
 */
#include "ui/compare/ReferencesPanel.h"

#include "library/TextMarks.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <cmath>
#include <unordered_set>

namespace zizivedi
{

namespace
{
constexpr int referenceRowHeight = 42;
constexpr int headerRowHeight = 28;
constexpr int missingRowSpace = 48; // the missing row and the 6 px under it
constexpr int folderIndent = 18;
// resized keeps this height free below the add button whenever paint has a text to put there.
constexpr int messageReserve = 70;     // room under the add button for the message or the empty text
constexpr double highlightMs = 1600.0; // a saved reference lights up and fades over this time
constexpr float tickSeconds = 1.0f / 30.0f;
// Wider than the 9 px the outermost glow layer reaches, so a repaint of this area covers the whole
// glow.
constexpr int glowMargin = 14;
constexpr int collapsedDot = 28;

juce::Path iconPath (const char* svg)
{
    return juce::Drawable::parseSVGPath (svg);
}
} // namespace

// Takes exactly "#" and six digits and makes the colour opaque: "#FF8000" becomes 0xffff8000. Text
// of another form, including empty text, gives the accent colour.
juce::Colour parseReferenceColour (const juce::String& text)
{
    if (text.startsWithChar ('#') && text.length() == 7)
        return juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) text.substring (1).getHexValue32()));

    return Palette::accentLight;
}

// The alpha is left out, so a translucent colour comes back opaque from parseReferenceColour.
juce::String referenceColourText (juce::Colour colour)
{
    return "#" + colour.toDisplayString (false).toUpperCase();
}

// Up to two initials, from words split at spaces, hyphens and underscores. "my mix-2" gives "MM";
// "(live) Blue" gives "B", because a word that starts with a sign is passed over; a name with no
// usable word gives "?".
juce::String referenceInitials (const juce::String& name)
{
    juce::String initials;
    juce::StringArray words;
    words.addTokens (name, " -_", "");

    for (auto& word : words)
    {
        if (initials.length() >= 2)
            break;

        // Two separators in a row produce an empty word, which has no first character to read.
        if (word.isEmpty())
            continue;

        auto first = word[0];

        if (juce::CharacterFunctions::isLetterOrDigit (first))
            initials << juce::String::charToString (juce::CharacterFunctions::toUpperCase (first));
    }

    return initials.isEmpty() ? juce::String ("?") : initials;
}

juce::String referenceDetails (double integratedLufs, double durationSeconds)
{
    const auto loudness = std::isfinite (integratedLufs) ? juce::String (integratedLufs, 1) + " LUFS" : juce::String ("-");
    // Rounded to whole seconds before the split into minutes, so 59.7 s reads "1:00" and never
    // "0:60". A non-finite duration counts as 0.
    const auto seconds = std::isfinite (durationSeconds) ? (long long) std::llround (durationSeconds) : 0LL;
    const juce::String text = loudness + marks::separator + juce::String (seconds / 60) + ":"
                              + juce::String (seconds % 60).paddedLeft ('0', 2);
    // Done last, on the whole text, so it catches both the sign of a negative loudness and the
    // dash that stands for a missing one.
    return text.replace ("-", marks::minusSign);
}

//==================================================================================================

struct ReferencesPanel::Area
{
    juce::Rectangle<int> bounds;

    // Cuts a strip off the top and moves the remaining area down, which makes bounds.getY() the
    // running height of the list.
    juce::Rectangle<int> take (int height) { return bounds.removeFromTop (juce::jmin (height, bounds.getHeight())); }
};

ReferencesPanel::ReferencesPanel (ViewStore& viewStoreToUse, ReferenceChoice& choiceToUse, LibraryService& serviceToUse)
    : viewStore (viewStoreToUse)
    , choice (choiceToUse)
    , service (serviceToUse)
    , collapseButton ("Collapse the References list", iconPath ("M9.5 3.5 5 8l4.5 4.5M13 3.5v9"), 16.0f, true, 1.6f)
    , expandButton ("Expand References", iconPath ("M6.5 3.5 11 8l-4.5 4.5M3 3.5v9"), 16.0f, true, 1.6f)
    , addButton ("Add reference")
    , plusButton ("+")
{
    collapseButton.onClick = [this] { setCollapsed (true); };
    expandButton.onClick = [this] { setCollapsed (false); };

    addButton.setColour (juce::TextButton::buttonColourId, Palette::popup);
    addButton.setColour (juce::TextButton::textColourOffId, Palette::textPrimary);
    addButton.getProperties().set ("leadingGlyph", "+");
    addButton.getProperties().set ("leadingColour", Palette::accentLight.toString());
    addButton.onClick = [this] { showAddMenu (addButton); };

    plusButton.setColour (juce::TextButton::textColourOffId, Palette::accentLight);
    plusButton.setTooltip ("Add reference");
    plusButton.onClick = [this] { showAddMenu (plusButton); };

    // The panel takes the keyboard focus and the viewport does not, so the arrow keys reach
    // keyPressed and move the cursor instead of just scrolling.
    setWantsKeyboardFocus (true);
    viewport.setWantsKeyboardFocus (false);
    // The viewport must not delete the content, which is a member of this panel.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (6);

    for (juce::Component* child : { (juce::Component*) &viewport, (juce::Component*) &collapseButton, (juce::Component*) &expandButton,
                                    (juce::Component*) &addButton, (juce::Component*) &plusButton })
        addAndMakeVisible (child);

    service.addChangeListener (this);
}

ReferencesPanel::~ReferencesPanel()
{
    // The service must outlive the panel, which is still registered with it until here.
    service.removeChangeListener (this);
    viewport.setViewedComponent (nullptr, false);
}

//==================================================================================================

const Library::Entry* ReferencesPanel::entryAt (int entryIndex) const
{
    const auto& entries = service.getLibrary().entries;
    return juce::isPositiveAndBelow (entryIndex, (int) entries.size()) ? &entries[(size_t) entryIndex] : nullptr;
}

bool ReferencesPanel::isCollapsed()
{
    return viewStore.getView().referencesCollapsed;
}

// Rebuilds rows and guides from the library, the view and the choice, and returns the height the
// content needs. Pointers to earlier rows are invalid afterwards.
int ReferencesPanel::buildRows (int width)
{
    rows.clear();
    guides.clear();

    const auto& library = service.getLibrary();
    const auto view = viewStore.getView();

    if (view.referencesCollapsed)
    {
        const auto x = getWidth() / 2 - collapsedDot / 2;
        int y = 0;

        for (size_t i = 0; i < library.entries.size(); ++i)
        {
            // Dots are 37 px apart, with 9 px more where the folder changes. Three entries with a
            // change after the first sit at 0, 46 and 83, and the height returned is 111, the end
            // of the last dot.
            if (i > 0 && library.entries[i].folder != library.entries[i - 1].folder)
                y += 9;

            Row row;
            row.kind = RowKind::reference;
            row.x = x;
            row.y = y;
            row.width = collapsedDot;
            row.height = collapsedDot;
            row.entryIndex = (int) i;
            row.folder = library.entries[i].folder;
            rows.push_back (row);
            y += 37;
        }

        return library.entries.empty() ? 0 : y - 9;
    }

    // The height is just a number large enough that take does not run out of room; the width is
    // what counts.
    Area area { { 0, 0, width, 1048576 } };
    const auto activeId = choice.getReferenceId();

    // A chosen reference that the library no longer holds gets a row of its own at the top, so the
    // choice stays visible.
    if (activeId.isNotEmpty() && library.find (activeId) == nullptr)
    {
        Row row;
        row.kind = RowKind::missingReference;
        row.width = width;
        row.height = referenceRowHeight;
        rows.push_back (row);
        area.bounds.setTop (missingRowSpace);
    }

    // Each folder's entries, in library order, chained once instead of searched for per folder.
    const auto& entries = library.entries;
    folderEntries.clear();
    nextInFolder.assign (entries.size(), -1);
    std::pair<int, int>* chain = nullptr; // the first and last entry of the previous entry's folder

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // An entry in the same folder as the one before reuses the chain; otherwise it is looked
        // up, and try_emplace leaves an existing chain as it is. For the folders A, A, B, A,
        // folder A gets first 0 and last 3, with links 0 to 1 to 3, and B gets 2 and 2.
        if (i == 0 || entries[i].folder != entries[i - 1].folder)
            chain = &folderEntries.try_emplace (entries[i].folder, -1, -1).first->second;

        if (chain->second < 0)
            chain->first = (int) i;
        else
            nextInFolder[(size_t) chain->second] = (int) i;

        chain->second = (int) i;
    }

    // A set, so the folder loop below does not search the list of open folders once per folder.
    std::unordered_set<juce::String, StringHash> open;

    for (auto& folder : view.openFolders)
        open.insert (folder);

    rows.reserve ((size_t) (library.folders.size() + 1) + entries.size() + pendingJobs.size());
    // Entries without a folder come first, with no indent and no header.
    addFolderRows (area, {}, 0, 4);

    for (auto& folder : library.folders)
    {
        const auto header = area.take (headerRowHeight);
        Row row;
        row.kind = RowKind::folderHeader;
        row.x = header.getX();
        row.y = header.getY();
        row.width = header.getWidth();
        row.height = header.getHeight();
        row.folder = folder;
        rows.push_back (row);
        area.take (4);

        if (open.count (folder) != 0)
            addFolderRows (area, folder, folderIndent, 5);
    }

    // Takes off the 4 px gap after the last item: one loose entry and one closed folder make 42 +
    // 4 + 28 + 4 - 4 = 74. An empty list would go negative, hence the lower limit.
    return juce::jmax (0, area.bounds.getY() - 4);
}

// Adds the folder's references, then its running analyses, and moves area past them. An indent of
// 0 means the loose entries, which get no guide line.
void ReferencesPanel::addFolderRows (Area& area, const juce::String& folder, int indent, int gap)
{
    const auto start = area.bounds.getY();
    const auto x = area.bounds.getX() + indent;
    const auto width = juce::jmax (0, area.bounds.getWidth() - indent);
    bool added = false;

    auto addRow = [&] (RowKind kind, int entryIndex, int jobId)
    {
        const auto taken = area.take (referenceRowHeight);
        Row row;
        row.kind = kind;
        row.x = x;
        row.y = taken.getY();
        row.width = width;
        row.height = taken.getHeight();
        row.entryIndex = entryIndex;
        row.jobId = jobId;
        row.folder = folder;
        rows.push_back (row);
        area.take (gap);
        added = true;
    };

    if (const auto found = folderEntries.find (folder); found != folderEntries.end())
        for (auto i = found->second.first; i >= 0; i = nextInFolder[(size_t) i])
            addRow (RowKind::reference, i, 0);

    // A job that replaces an existing reference gets no row here, as that reference already has
    // one. Jobs the service no longer knows are skipped and later dropped by tick.
    for (auto id : pendingJobs)
        if (auto job = service.jobInfo (id); job && job->commit.folder == folder && job->commit.replaceId.isEmpty())
            addRow (RowKind::pendingAnalysis, -1, id);

    if (indent != 0 && added)
    {
        // The guide runs from the top of the first row to the bottom of the last, without the gap
        // after it: two rows give 42 + 5 + 42 = 89 px. The extra space then makes 8 px before the
        // next header.
        guides.push_back ({ area.bounds.getX() + 8, start, 1, area.bounds.getY() - gap - start });
        area.take (8 - gap);
    }
}

void ReferencesPanel::resized()
{
    auto view = viewStore.getView();
    const auto collapsed = view.referencesCollapsed;

    collapseButton.setVisible (! collapsed);
    addButton.setVisible (! collapsed);
    expandButton.setVisible (collapsed);
    plusButton.setVisible (collapsed);

    // A view that lists its closed folders is turned into one that lists the open ones: every
    // library folder not named as closed counts as open. It is stored before buildRows reads the
    // view again, and the cleared list keeps this from running on the next layout.
    if (view.closedFolders.has_value())
    {
        view.openFolders.clear();

        for (auto& folder : service.getLibrary().folders)
            if (! view.closedFolders->contains (folder))
                view.openFolders.add (folder);

        view.closedFolders.reset();
        viewStore.setView (view);
    }

    if (collapsed != lastCollapsed)
    {
        lastCollapsed = collapsed;
        // Stands for no id at all, so even an empty choice counts as new and
        // scrollToActiveReference looks for its row in the changed layout.
        lastScrolledId = "\n";
        viewport.setViewPosition (0, 0);
    }

    // Read before the viewport and content are resized, since that can move the position, and put
    // back once both have their new size.
    const auto viewPosition = viewport.getViewPosition();
    const auto w = getWidth(), h = getHeight();

    if (collapsed)
    {
        expandButton.setBounds (w / 2 - 13, 10, 26, 26);
        const auto contentHeight = buildRows (w - 1);
        // The 91 px are the 48 above the list and the 43 that the plus button and its margins need
        // below. At a height of 400 the list gets at most 309 px and the button ends at 390.
        const auto listHeight = juce::jmin (juce::jmax (0, h - 91), contentHeight);
        viewport.setBounds (0, 48, w - 1, listHeight);
        content.setSize (w - 1, contentHeight);
        plusButton.setBounds (w / 2 - 15, listHeight + 51, 30, 30);
    }
    else
    {
        const auto x0 = 12, y0 = 12;
        const auto innerWidth = juce::jmax (0, w - 24), innerHeight = juce::jmax (0, h - 24);
        const auto headerHeight = juce::jmin (22, innerHeight);
        headerArea = { x0, y0, innerWidth, headerHeight };
        collapseButton.setBounds (x0 + innerWidth - 22, y0, 22, headerHeight);

        const auto gap = juce::jmin (8, innerHeight - headerHeight);
        const auto listTop = y0 + headerHeight + gap;
        const auto contentHeight = buildRows (innerWidth);
        const auto showsEmptyText = service.getLibrary().entries.empty() && pendingJobs.empty();
        const auto reserve = (message.isNotEmpty() || showsEmptyText) ? messageReserve : 0;
        // The 42 px are the 6 px gap and the 36 px add button. At a height of 500 the list can
        // take 404 px, or 334 with a text below the button. A short list takes only its own
        // height, so the button follows it.
        const auto listHeight = juce::jmin (contentHeight, juce::jmax (0, innerHeight - headerHeight - gap - reserve - 42));

        // Wider than the rows by 11 px, which gives the scroll bar a place to the right of them.
        viewport.setBounds (x0, listTop, w - 13, listHeight);
        content.setSize (w - 13, contentHeight);
        addButton.setBounds (x0, listTop + listHeight + 6, innerWidth, 36);
    }

    viewport.setViewPosition (viewPosition);
    scrollToActiveReference();
}

// Calls resized directly because the rows can change while the panel's size does not.
void ReferencesPanel::relayout()
{
    resized();
    repaintAll();
}

void ReferencesPanel::repaintAll()
{
    ++repaintCount;
    repaint();
    content.repaint();
}

void ReferencesPanel::repaintArea (juce::Rectangle<int> area)
{
    ++repaintCount;
    repaint (area);
}

// Scrolls only when the chosen id differs from the last one handled, so a relayout does not undo
// the user's own scrolling.
void ReferencesPanel::scrollToActiveReference()
{
    const auto id = choice.getReferenceId();

    if (id == lastScrolledId)
        return;

    lastScrolledId = id;
    const auto& library = service.getLibrary();
    const Row* target = nullptr;

    for (auto& row : rows)
    {
        // The missing row needs no id check: it exists only when the chosen reference is not in
        // the library.
        if (row.kind == RowKind::missingReference
            || (row.kind == RowKind::reference && entryAt (row.entryIndex) != nullptr && entryAt (row.entryIndex)->id == id))
        {
            target = &row;
            break;
        }
    }

    // A reference inside a closed folder has no row, so its folder's header is shown in its place.
    if (target == nullptr)
        if (auto* entry = library.find (id); entry != nullptr && entry->folder.isNotEmpty())
            for (auto& row : rows)
                if (row.kind == RowKind::folderHeader && row.folder == entry->folder)
                {
                    target = &row;
                    break;
                }

    if (target == nullptr)
        return;

    const auto position = viewport.getViewPosition();
    const auto viewHeight = viewport.getViewHeight();
    auto top = position.y;

    // Moves no further than needed and leaves 6 px of air. With the view at 100 and 200 px high, a
    // row from 290 to 332 needs 338 visible, so the top goes to 138.
    if (target->y - 6 < position.y)
        top = target->y - 6;
    else if (const auto bottom = target->y + target->height + 6; bottom > position.y + viewHeight)
        top = bottom - viewHeight;

    viewport.setViewPosition (position.x, top);
}

void ReferencesPanel::setCollapsed (bool collapsed)
{
    auto view = viewStore.getView();
    view.referencesCollapsed = collapsed;
    // Stored before relayout, which reads the view from the store; the callback comes last and
    // finds the panel in its new layout.
    viewStore.setView (view);
    relayout();

    if (onCollapsedChanged)
        onCollapsedChanged();
}

void ReferencesPanel::toggleFolder (const juce::String& folder)
{
    auto view = viewStore.getView();

    if (view.openFolders.contains (folder))
        view.openFolders.removeString (folder);
    else
        view.openFolders.add (folder);

    viewStore.setView (view);
    relayout();
}

// Hands out the curve of the chosen reference, or null when nothing is chosen or the library lacks
// it. It also runs on library changes, so the callback can come again for an unchanged choice.
void ReferencesPanel::notifyActiveReference()
{
    const auto id = choice.getReferenceId();

    if (onReferenceChosen)
        onReferenceChosen (service.getLibrary().find (id) != nullptr ? service.getCurve (id) : nullptr);

    relayout();
}

void ReferencesPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    notifyActiveReference();
}

void ReferencesPanel::selectEntry (int entryIndex)
{
    const auto* entry = entryAt (entryIndex);

    if (entry == nullptr)
        return;

    // Lets the arrow keys carry on from a row chosen by other means.
    cursorIndex = entryIndex;
    const auto id = entry->id, name = entry->name; // the entry may go with the next rescan
    choice.setReference (id, name);
    notifyActiveReference();
}

// The cursor moves over the reference rows now listed, so entries in closed folders, headers and
// running analyses are skipped. Moving it chooses nothing; that takes the return key.
bool ReferencesPanel::keyPressed (const juce::KeyPress& key)
{
    std::vector<const Row*> references;

    for (auto& row : rows)
        if (row.kind == RowKind::reference)
            references.push_back (&row);

    if (references.empty())
        return false;

    const auto count = (int) references.size();
    // Stays -1 when the cursor's entry has no row, for example after its folder was closed.
    int cursorPosition = -1;

    for (int i = 0; i < count; ++i)
        if (references[(size_t) i]->entryIndex == cursorIndex)
        {
            cursorPosition = i;
            break;
        }

    const auto down = key == juce::KeyPress::downKey, up = key == juce::KeyPress::upKey;

    if (down || up)
    {
        // Both directions stop at the ends, and both start at the first row when there is no
        // position: down gives -1 + 1 = 0, up gives max(-1, 1) - 1 = 0.
        const auto next = down ? juce::jmin (cursorPosition + 1, count - 1) : juce::jmax (cursorPosition, 1) - 1;
        const auto& row = *references[(size_t) next];
        cursorIndex = row.entryIndex;

        const auto position = viewport.getViewPosition();
        const auto viewHeight = viewport.getViewHeight();

        if (row.y < position.y)
            viewport.setViewPosition (position.x, row.y);
        else if (row.y + row.height > position.y + viewHeight)
            viewport.setViewPosition (position.x, row.y + row.height - viewHeight);

        ++repaintCount;
        content.repaint();
        return true;
    }

    if (key == juce::KeyPress::returnKey)
    {
        // selectEntry rebuilds the rows, so the collected pointers must not be used after this
        // call.
        if (cursorPosition >= 0)
            selectEntry (references[(size_t) cursorPosition]->entryIndex);

        return true;
    }

    return false;
}

void ReferencesPanel::addPendingJob (int jobId)
{
    pendingJobs.push_back (jobId);
    // A new job clears the message of an earlier failure, and relayout then gives its space back
    // to the list.
    message.clear();
    relayout();
}

// The pulse ends by itself: tick stops it once the library has an entry or a job is pending.
void ReferencesPanel::startAddPulse()
{
    addPulseActive = true;
    addPulsePhase = 0.0f;
    repaintAll();
}

juce::Rectangle<int> ReferencesPanel::glowArea() const
{
    const auto& button = addButton.isVisible() ? (const juce::Component&) addButton : (const juce::Component&) plusButton;
    const auto b = button.getBounds();
    return { b.getX() - glowMargin, b.getY() - glowMargin, juce::jmax (0, b.getWidth() + 2 * glowMargin),
             juce::jmax (0, b.getHeight() + 2 * glowMargin) };
}

// One animation step, meant to be called 30 times a second, as tickSeconds assumes. Jobs are
// checked before the highlights are aged, and the change is announced at the end.
void ReferencesPanel::tick()
{
    const auto libraryEmpty = service.getLibrary().entries.empty();

    if (addPulseActive)
    {
        if (libraryEmpty && pendingJobs.empty())
        {
            addPulsePhase += tickSeconds;
            repaintArea (glowArea());
        }
        else
        {
            addPulseActive = false;
            addPulsePhase = 0.0f;
            ++repaintCount;
            repaint();
        }
    }

    const auto now = juce::Time::getMillisecondCounterHiRes();
    bool removed = false;

    for (auto it = pendingJobs.begin(); it != pendingJobs.end();)
    {
        const auto job = service.jobInfo (*it);
        bool drop = false;

        // A job the service has forgotten just goes. A committed one lights up its row and, if
        // asked to, becomes the choice. A failed one leaves its error as the message. Anything
        // else stays for the next tick.
        if (! job.has_value())
            drop = true;
        else if (job->finished && job->committed)
        {
            highlightUntil[job->referenceId] = now + highlightMs;

            if (job->commit.reveal)
                choice.setReference (job->referenceId, job->commit.title);

            drop = true;
        }
        else if (job->finished && job->error.isNotEmpty())
        {
            message = job->name + ": " + job->error;
            drop = true;
        }

        if (drop)
        {
            // erase returns the next job, so the iterator must not be advanced as well.
            it = pendingJobs.erase (it);
            removed = true;
        }
        else
        {
            ++it;
        }
    }

    if (! pendingJobs.empty() || ! highlightUntil.empty())
    {
        spinnerPhase = std::fmod (spinnerPhase + 0.05f, 1.0f);

        // Expired highlights go before the repaint below, so the last one asked for draws their
        // rows without the light.
        for (auto it = highlightUntil.begin(); it != highlightUntil.end();)
            it = it->second < now ? highlightUntil.erase (it) : std::next (it);

        ++repaintCount;
        content.repaint();
    }

    if (dragOver && viewport.getViewHeight() < content.getHeight())
    {
        const auto inViewport = dragPosition - viewport.getPosition();

        // Scrolls while a drag rests near the upper or lower edge. The rows then move under a
        // still pointer, so the folder it points at has to be found again.
        if (viewport.autoScroll (inViewport.x, inViewport.y, 28, 10))
        {
            dropFolder = dropFolderAt (dragPosition);
            repaintAll();
        }
    }

    // Once for all jobs dropped in this tick, and after the loop, because it runs the owner's
    // callback and a full relayout.
    if (removed)
        notifyActiveReference();
}

//==================================================================================================

void ReferencesPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.setColour (Palette::hairline);
    g.fillRect (w - 1, 0, 1, h);

    if (addPulseActive)
    {
        const auto& button = addButton.isVisible() ? (const juce::Component&) addButton : (const juce::Component&) plusButton;
        const auto b = button.getBounds().toFloat();
        // Swings between 0 and 1 over 2.2 seconds, starting at 0.5. The base alpha follows from
        // 0.10 to 0.22, with its peak 0.55 s into the pulse.
        const auto d = 0.5f + 0.5f * std::sin (addPulsePhase * juce::MathConstants<float>::twoPi / 2.2f);
        const auto a = 0.10f + 0.12f * d;
        const auto half = b.getHeight() / 2.0f;

        auto grown = [&b] (float by)
        {
            return juce::Rectangle<float> (b.getX() - by, b.getY() - by, juce::jmax (0.0f, b.getWidth() + 2 * by),
                                           juce::jmax (0.0f, b.getHeight() + 2 * by));
        };

        // Drawn from the widest to the narrowest, so the layers add up and the glow gets stronger
        // towards the button.
        const std::pair<float, float> layers[] = { { 9.0f, a / 3.0f }, { 6.0f, a / 2.0f }, { 3.0f, a } };

        for (auto [by, alpha] : layers)
        {
            g.setColour (Palette::accent.withAlpha (alpha));
            g.fillRoundedRectangle (grown (by), by + half);
        }

        g.setColour (Palette::accentLight.withAlpha (0.55f + 0.45f * d));
        g.drawRoundedRectangle (grown (1.5f), half + 1.5f, 1.5f);
    }

    if (isCollapsed())
        return;

    // An empty folder name is a drop target too, the list outside the folders, and the title
    // lights up for it.
    const auto titleLit = dropFolder.has_value() && dropFolder->isEmpty();
    g.setColour (titleLit ? Palette::accentLight : Palette::textMuted);
    g.setFont (Fonts::get (11.0f, 600, 0.12f));
    g.drawText ("REFERENCES", headerArea, juce::Justification::centredLeft, false);

    const auto add = addButton.getBounds();
    g.setFont (Fonts::get (11.0f, 500, 0.0f));

    // The same condition under which resized reserves room for this text. It comes before the
    // message, so with an empty library and no running job the hint is shown.
    if (service.getLibrary().entries.empty() && pendingJobs.empty())
    {
        g.setColour (Palette::textMuted);
        g.drawFittedText ("Add a track you want your mix to sound like, or drop an audio file here. Its curve is "
                          "saved to your library, so every session and the Zizivedi app can use it.",
                          { add.getX(), add.getY() + 48, add.getWidth(), 64 }, juce::Justification::centredTop, 4);
    }
    else if (message.isNotEmpty())
    {
        g.setColour (Palette::yellow);
        g.drawFittedText (message, { add.getX(), add.getY() + 44, add.getWidth(), 34 }, juce::Justification::centredTop, 2);
    }
}

} // namespace zizivedi
