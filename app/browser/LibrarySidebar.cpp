/*
 * Paints the library's collections and folders as a column of rows, and handles hovering,
 * selecting, the folder menu and the dropping of references onto folders. buildItems lays the rows
 * out afresh from the service's library whenever they are needed, so painting and hit testing
 * share one geometry. Mouse and drag handlers only record ids (hovered, selected, drop target) and
 * ask for a repaint; paint then derives every highlight from them. Painting also collects the
 * tooltip regions that getTooltip searches later. Clicks leave through the callbacks, while a drop
 * goes straight to the service.
 */
#include "app/browser/LibrarySidebar.h"

#include "app/RevealInFileManager.h"
#include "app/WindowBackground.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

namespace zizivedi::app
{

namespace
{
constexpr int rowHeightPx = 32;
constexpr int folderPitch = 36; // px between folder rows
constexpr int firstFolderY = 182;
constexpr int indentPx = 14; // per folder level
// The New folder row has an empty id, and an empty hoverId means that nothing is hovered, so this
// row needs a key of its own.
const juce::String newFolderHoverKey ("+");

juce::String hoverKeyOf (const SidebarItem& item)
{
    return item.isNewFolder ? newFolderHoverKey : item.id;
}

/** Strokes an icon defined in a 16-unit box into the 15 px box at topLeft. */
void strokeIcon (juce::Graphics& g, juce::Path icon, juce::Point<float> topLeft, float strokeWidth)
{
    // 15 / 16 = 0.9375. The icon is scaled before it is moved and stroked, so topLeft and
    // strokeWidth are in component pixels. The path is a copy, which leaves the caller's icon
    // unchanged.
    icon.applyTransform (juce::AffineTransform::scale (0.9375f).translated (topLeft));
    g.strokePath (icon, juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawIcon (juce::Graphics& g, const SidebarItem& item, juce::Point<float> topLeft)
{
    if (item.isNewFolder)
        return strokeIcon (g, juce::Drawable::parseSVGPath ("M8 3v10M3 8h10"), topLeft, 1.6875f);

    if (item.isFolder)
        return strokeIcon (g, folderIconPath(), topLeft, 1.3125f);

    if (item.id == collectionAll)
        return strokeIcon (g, juce::Drawable::parseSVGPath ("M2.5 3v10M6 3v10M9.5 3.5l3.5 9.3"), topLeft, 1.5f);

    if (item.id == collectionRecent)
    {
        auto clock = juce::Drawable::parseSVGPath ("M8 5v3l2 1.5");
        clock.addEllipse (2.5f, 2.5f, 11.0f, 11.0f);
        return strokeIcon (g, clock, topLeft, 1.5f);
    }

    const juce::Rectangle<float> box (topLeft.x, topLeft.y, 15.0f, 15.0f);
    // What remains is the Captured row: a ring with a dot, both centred in the 15 px icon box.
    g.drawEllipse (box.withSizeKeepingCentre (10.3125f, 10.3125f), 1.5f);
    g.fillEllipse (box.withSizeKeepingCentre (3.9375f, 3.9375f));
}
} // namespace

LibrarySidebar::LibrarySidebar (LibraryService& libraryService)
    : service (libraryService)
    , cache (CachedPanelImage::attach (*this)) // drawn again only where it changes
{
    // An opaque component has to cover all of its area itself, which is why paintBackground begins
    // by filling it.
    setOpaque (true);
    cache.setBackground ([this] (juce::Graphics& g) { paintBackground (g); });
}

LibrarySidebar::~LibrarySidebar() = default;

std::vector<SidebarItem> LibrarySidebar::buildItems() const
{
    const auto width = getWidth() - 20;
    std::vector<SidebarItem> items;
    const auto add = [&] (const juce::String& id, const juce::String& label, int y)
    {
        SidebarItem item;
        item.id = id;
        item.label = label;
        item.bounds = { 10, y, width, rowHeightPx };
        items.push_back (item);
        // The pointer is good only until the next add, since a growing vector may move its items;
        // the callers below use it at once.
        return &items.back();
    };

    add (collectionAll, "All references", 44);
    add (collectionRecent, "Recently added", 80);
    add (collectionCaptured, "Captured", 116);

    // Three folders take the rows at 182, 218 and 254, which puts New folder at 290. Rows are 32
    // px high on a 36 px pitch, and the 4 px between them belong to no row.
    auto y = firstFolderY;

    for (const auto& folder : service.getLibrary().folders)
    {
        auto* item = add (folder, folder.fromLastOccurrenceOf ("/", false, false), y);
        // The depth is the number of slashes in the path: "Rock" has 0 and "Rock/Live" has 1, one
        // indent step.
        item->depth = folder.retainCharacters ("/").length();
        item->isFolder = true;
        y += folderPitch;
    }

    add ({}, "New folder", y)->isNewFolder = true;
    return items;
}

std::optional<SidebarItem> LibrarySidebar::itemAt (juce::Point<int> position) const
{
    for (auto& item : buildItems())
        if (item.bounds.contains (position))
            return item;

    return std::nullopt;
}

LibrarySidebar::RowLayout LibrarySidebar::layoutOf (const SidebarItem& item)
{
    // The width is handed out in order: indent, icon slot, gap, and the rest to the text, so a
    // narrow sidebar loses text first, and nothing goes negative. A row 200 px wide at x 10 with
    // depth 1 leaves 168, then 152 after the slot and 142 after the gap; the text starts at 59 and
    // ends at 201, 9 px inside the row.
    const auto b = item.bounds;
    const auto indent = indentPx * item.depth;
    auto available = juce::jmax (juce::jmax (b.getWidth() - 18, 0) - indent, 0);
    const auto slot = juce::jmin (available, 16);
    available -= slot;
    const auto gap = juce::jmin (available, 10);
    available -= gap;

    RowLayout layout;
    layout.icon = { (float) (b.getX() + 9 + indent) + (float) (slot - 15) / 2.0f, (float) b.getY() + (float) (b.getHeight() - 15) / 2.0f,
                    15.0f, 15.0f };
    layout.text = { b.getX() + 9 + indent + slot + gap, b.getY(), available, b.getHeight() };
    return layout;
}

juce::PopupMenu LibrarySidebar::folderMenu (const juce::String& folder)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    const auto directory = service.getLibrary().root.getChildFile (folder);
    // The menu's action runs after this method has returned, when the sidebar may already be
    // deleted. The safe pointer is therefore tested before anything is reached through this.
    menu.addItem ("Show in file manager",
                  [this, safe = juce::Component::SafePointer<LibrarySidebar> (this), directory]
                  {
                      if (safe == nullptr)
                          return;

                      revealInFileManager (directory, *this,
                                           [this] (const juce::String& notice)
                                           {
                                               if (onNotice)
                                                   onNotice (notice);
                                           });
                  });
    return menu;
}

//==================================================================================================

/** The window's gradient, darkened, with the edge and the first heading: what stays as items change. */
void LibrarySidebar::paintBackground (juce::Graphics& g)
{
    fillWindowBackgroundBehind (g, *this);
    g.fillAll (juce::Colours::black.withAlpha (0.08f));
    g.setColour (Palette::hairline);
    g.fillRect (getWidth() - 1, 0, 1, getHeight());
    drawSectionHeading (g, "Library", { 18, 20, 150, 18 }, juce::Justification::centredLeft, 10.5f);
}

void LibrarySidebar::paint (juce::Graphics& g)
{
    // The regions belong to one painting and are gathered again below; without this, labels that
    // have moved or gone would keep their old tooltips.
    tooltipRegions.clear();

    if (! cache.isPaintingOverBackground())
        paintBackground (g);

    const auto now = juce::Time::getCurrentTime();
    // One pass over the entries serves all rows, in place of a count per row.
    const auto counts = countCollections (service.getLibrary().entries, now);
    auto foldersHeadingDrawn = false;

    for (const auto& item : buildItems())
    {
        const auto b = item.bounds;

        // Rows come in order of rising y, so all that follow the first one below the bottom edge
        // are out of view too.
        if (b.getY() > getHeight())
            break;

        // The heading goes above the first row of the lower group, which is New folder when the
        // library has no folders.
        if (! foldersHeadingDrawn && (item.isFolder || item.isNewFolder))
        {
            drawSectionHeading (g, "Folders", { 18, b.getY() - 24, 150, 18 }, juce::Justification::centredLeft, 10.5f);
            foldersHeadingDrawn = true;
        }

        // New folder is left out because its empty id would match an empty selectedId.
        const auto selected = ! item.isNewFolder && item.id == selectedId;
        const auto dropTarget = item.isFolder && item.id == dropTargetId;

        if (selected || dropTarget)
        {
            // A row that is both selected and a drop target gets the stronger tint, and neither
            // kind shows the hover shade.
            g.setColour (Palette::accent.withAlpha (dropTarget ? 0.45f : 0.28f));
            g.fillRoundedRectangle (b.toFloat(), 8.0f);
        }
        else if (hoverId.isNotEmpty() && hoverId == hoverKeyOf (item))
        {
            g.setColour (juce::Colours::white.withAlpha (0.04f));
            g.fillRoundedRectangle (b.toFloat(), 8.0f);
        }

        const auto layout = layoutOf (item);
        auto text = layout.text;
        g.setColour (item.isNewFolder ? Palette::accentLight : selected ? juce::Colour (0xffc9ccff) : Palette::textMuted);
        drawIcon (g, item, layout.icon.getTopLeft());

        if (! item.isNewFolder)
        {
            g.setColour (Palette::textMuted);
            g.setFont (Fonts::get (11.0f, 600));
            // The count is cut off the right end before the label is drawn, so a long label is
            // shortened ahead of the number. Of 142 px the count takes 30 and leaves 112.
            g.drawText (juce::String (counts.of (item.id)), text.removeFromRight (juce::jmin (text.getWidth(), 30)),
                        juce::Justification::centredRight, false);
        }

        g.setColour (item.isNewFolder ? Palette::accentLight : selected ? juce::Colours::white : Palette::textSecondary);
        g.setFont (Fonts::get (12.5f, 600));
        drawTextWithTooltip (tooltipRegions, g, item.label, text.toFloat(), juce::Justification::centredLeft);
    }
}

void LibrarySidebar::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = itemAt (e.getPosition());
    const auto key = hit.has_value() ? hoverKeyOf (*hit) : juce::String();

    // Repaints only when the pointer reaches another row, not on every movement within one.
    if (key != hoverId)
    {
        hoverId = key;
        repaint();
    }
}

void LibrarySidebar::mouseExit (const juce::MouseEvent&)
{
    hoverId.clear();
    repaint();
}

void LibrarySidebar::mouseUp (const juce::MouseEvent& e)
{
    const auto hit = itemAt (e.getPosition());

    if (! hit.has_value())
        return;

    if (hit->isNewFolder)
    {
        if (onNewFolder)
            onNewFolder();

        return;
    }

    // A folder's context menu opens without selecting the folder. On the collections at the top a
    // right click selects just as a left click does.
    if (hit->isFolder && e.mods.isPopupMenu())
    {
        const auto screen = e.getScreenPosition();
        folderMenu (hit->id).showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screen.x, screen.y, 1, 1 }));
        return;
    }

    // The selection is stored before the callback runs, so the callback already finds the new
    // state. Clicking the selected row again calls it once more.
    selectedId = hit->id;
    repaint();

    if (onSelectionChanged)
        onSelectionChanged (hit->id);
}

//==================================================================================================

bool LibrarySidebar::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString().startsWith (referenceDragPrefix);
}

void LibrarySidebar::itemDragMove (const SourceDetails& details)
{
    const auto hit = itemAt (details.localPosition);
    // Only folders accept a drop; over the collections, New folder or the gaps the target is
    // empty.
    const auto target = hit.has_value() && hit->isFolder ? hit->id : juce::String();

    if (target != dropTargetId)
    {
        dropTargetId = target;
        repaint();
    }
}

void LibrarySidebar::itemDragExit (const SourceDetails&)
{
    dropTargetId.clear();
    repaint();
}

void LibrarySidebar::itemDropped (const SourceDetails& details)
{
    // The folder is copied before the target is cleared. Clearing has to happen here as well,
    // since a drop may end the drag without a call to itemDragExit.
    const auto folder = dropTargetId;
    dropTargetId.clear();
    repaint();

    if (folder.isEmpty())
        return;

    // isInterestedInDragSource let through only descriptions that start with the prefix; what
    // follows it is the reference's id.
    const auto id = details.description.toString().fromFirstOccurrenceOf (referenceDragPrefix, false, false);
    service.move (id, folder); // broadcasts when the reference lies in the folder afterwards
}

juce::String LibrarySidebar::getTooltip()
{
    return findTip (tooltipRegions, getMouseXYRelative().toFloat());
}

} // namespace zizivedi::app
