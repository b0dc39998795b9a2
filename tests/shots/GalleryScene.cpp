// Every widget of the look in every variant it draws, the shared controls, the logo and the palette.

#include "shots/Scenes.h"
#include "ui/common/DialogHelpers.h"
#include "ui/common/Fonts.h"
#include "ui/common/IconButton.h"
#include "ui/common/LogoMark.h"
#include "ui/common/Palette.h"
#include "ui/common/SegmentedControl.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <functional>

namespace zizivedi::shots
{

namespace
{

// The width is fixed while the height is measured. Rows wrap against galleryWidth minus margin, so
// with 1160 and 24 a widget may reach x = 1136 at most, and the section builders move down from
// there. Changing either number shifts every wrap point, and sections with fixed tops do not move
// along.
constexpr int galleryWidth = 1160;
constexpr int margin = 24;

/** A component painted by a function: states a window would need a mouse for, drawn through the
    look's own methods. */
class Sample : public juce::Component
{
public:
    // The painter is kept and runs again on each repaint, long after the function that built it
    // has returned. Painters therefore capture what they draw by value. They also receive the
    // sample itself, which gives them the current size and the look in force.
    explicit Sample (std::function<void (juce::Graphics&, Sample&)> painter)
        : paintSample (std::move (painter))
    {
    }
    void paint (juce::Graphics& g) override { paintSample (g, *this); }

private:
    std::function<void (juce::Graphics&, Sample&)> paintSample;
};

/** A text button drawn in a given hover state. */
class ButtonSample : public juce::Component
{
public:
    // isHovered is handed straight to the look in paint. The button itself never sees a pointer,
    // so its own hover state plays no part.
    ButtonSample (const juce::String& text, bool isHovered)
        : button (text)
        , hovered (isHovered)
    {
        addChildComponent (button); // not shown: gives the button a parent for colours and enablement
    }

    // The look's button methods take no bounds and have to ask the button for its size, so the
    // hidden button must match the sample. Left at its default empty size, there would be no area
    // to draw in.
    void resized() override { button.setBounds (getLocalBounds()); }

    void paint (juce::Graphics& g) override
    {
        auto& look = getLookAndFeel();
        // The colour is looked up on the button at paint time, which is how a fill set with
        // setColour after construction still reaches the picture. The last argument is the pressed
        // state, which no sample shows.
        look.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), hovered, false);
        look.drawButtonText (g, button, hovered, false);
    }

    juce::TextButton button;
    bool hovered;
};

// A toggle button drawn in a chosen hover state, built like ButtonSample: a hidden child holds the
// text, the on state and the enablement, and the sample paints it through the look.
class ToggleSample : public juce::Component
{
public:
    ToggleSample (const juce::String& text, bool on, bool isHovered)
        : toggle (text)
        , hovered (isHovered)
    {
        // The state is set without notification because it is part of the picture and not a click
        // that listeners should hear about.
        toggle.setToggleState (on, juce::dontSendNotification);
        addChildComponent (toggle);
    }

    void resized() override { toggle.setBounds (getLocalBounds()); }
    void paint (juce::Graphics& g) override { getLookAndFeel().drawToggleButton (g, toggle, hovered, false); }

    juce::ToggleButton toggle;
    bool hovered;
};

/** An icon button shown hovered or at rest. */
class IconSample : public IconButton
{
public:
    IconSample (juce::Path path, bool stroke, bool isHovered)
        : IconButton ("Icon", std::move (path), 24.0f, stroke, 1.8f)
        , hovered (isHovered)
    {
    }

    // Replaces the hover flag the framework passes with the stored one, so a sample at rest stays
    // at rest even with the pointer over it. The pressed state is passed on as it comes.
    void paintButton (juce::Graphics& g, bool, bool down) override { IconButton::paintButton (g, hovered, down); }

    bool hovered;
};

// A ring of radius 3.5 around (12, 12) with eight separate spokes. The spokes are open lines
// without area, so they show only when the path is stroked; addControls uses this icon for its
// stroked samples and playIcon for the filled ones.
juce::Path gearIcon()
{
    juce::Path p;
    p.addEllipse (8.5f, 8.5f, 7.0f, 7.0f);
    for (int i = 0; i < 8; ++i)
    {
        // The spokes stand 45 degrees apart and run from radius 6 to radius 9. For i = 0 that is
        // (18, 12) to (21, 12), and for i = 2, a quarter turn on, (12, 18) to (12, 21).
        const auto a = juce::MathConstants<float>::twoPi * (float) i / 8.0f;
        p.startNewSubPath (12.0f + 6.0f * std::cos (a), 12.0f + 6.0f * std::sin (a));
        p.lineTo (12.0f + 9.0f * std::cos (a), 12.0f + 9.0f * std::sin (a));
    }
    return p;
}

// A closed triangle, so it can be filled. Its tip at (20, 12) lies at half the height of the left
// edge, which runs from y = 4 to y = 20.
juce::Path playIcon()
{
    juce::Path p;
    p.addTriangle (7.0f, 4.0f, 20.0f, 12.0f, 7.0f, 20.0f);
    return p;
}

struct NamedColour
{
    const char* name;
    juce::Colour colour;
};

// The swatches of addLogoAndPalette, in drawing order. The list is built on the first call and
// then shared, so the returned reference stays valid. A colour added here gets its swatch without
// further changes, and the rows below the palette move down if it needs another row.
const std::vector<NamedColour>& paletteColours()
{
    static const std::vector<NamedColour> colours {
        { "panel", Palette::panel },
        { "background", Palette::background },
        { "toolbar", Palette::toolbar },
        { "hairline", Palette::hairline },
        { "accent", Palette::accent },
        { "textSecondary", Palette::textSecondary },
        { "textPrimary", Palette::textPrimary },
        { "textMuted", Palette::textMuted },
        { "textFaint", Palette::textFaint },
        { "accentLight", Palette::accentLight },
        { "amber", Palette::amber },
        { "pink", Palette::pink },
        { "green", Palette::green },
        { "yellow", Palette::yellow },
        { "red", Palette::red },
        { "field", Palette::field },
        { "popup", Palette::popup },
        { "shade", Palette::shade },
        { "cardTop", Palette::cardTop },
        { "cardBottom", Palette::cardBottom },
        { "shadeSoft", Palette::shadeSoft },
    };
    return colours;
}

/** One popup-menu item: the arguments of drawPopupMenuItem, or a section header. */
struct MenuItem
{
    juce::String text;
    // The defaults describe a plain, enabled item at rest; the modifiers below each change one of
    // these from there.
    bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false;
    juce::String shortcut;
    // Empty means no colour of its own, which menuPanel turns into a null pointer for the look.
    std::optional<juce::Colour> colour;
    juce::String header; ///< when not empty, a section header instead of an item

    static MenuItem item (const juce::String& t)
    {
        MenuItem m;
        m.text = t;
        return m;
    }
    static MenuItem line()
    {
        MenuItem m;
        m.separator = true;
        return m;
    }
    static MenuItem section (const juce::String& name)
    {
        MenuItem m;
        m.header = name;
        return m;
    }
    // Like the modifiers after it, returns a changed copy and leaves the original alone, so calls
    // chain in any order: item ("Colour").tick().lit() is both ticked and highlighted.
    MenuItem lit() const
    {
        auto m = *this;
        m.highlighted = true;
        return m;
    }
    MenuItem off() const
    {
        auto m = *this;
        m.active = false;
        return m;
    }
    MenuItem tick() const
    {
        auto m = *this;
        m.ticked = true;
        return m;
    }
    MenuItem sub() const
    {
        auto m = *this;
        m.subMenu = true;
        return m;
    }
    MenuItem key (const juce::String& k) const
    {
        auto m = *this;
        m.shortcut = k;
        return m;
    }
    MenuItem dot (juce::Colour c) const
    {
        auto m = *this;
        m.colour = c;
        return m;
    }
};

// The whole board. Widgets and samples are child components, while the background and the section
// headings are painted by the gallery itself beneath them. Buttons, toggles, fields, controls and
// menus sit at fixed tops; from the menus on, nextTop carries the measured end of one section to
// the start of the next.
class Gallery : public juce::Component
{
public:
    // The width has to be set before the builders run, because they wrap their rows against
    // getWidth(); the height of 1 is a placeholder until nextTop is known. addMenus, addAlerts and
    // addLogoAndPalette must keep this order, since each one reads or sets the nextTop that the
    // following one starts from.
    Gallery()
    {
        setSize (galleryWidth, 1);
        addButtons();
        addToggles();
        addFields();
        addControls();
        addMenus();
        addAlerts();
        addLogoAndPalette();
        setSize (galleryWidth, nextTop);
    }

    // Runs before the members are destroyed, so the alerts are still alive in ownedAlerts and
    // leave the gallery first. They are then destroyed without a parent.
    ~Gallery() override
    {
        for (auto* alert : alerts)
            removeChildComponent (alert);
    }

    void paint (juce::Graphics& g) override
    {
        // The gradient spans the full height, so its lower colour is reached at the bottom edge
        // however tall the sections make the gallery.
        g.setGradientFill (juce::ColourGradient::vertical (Palette::panel, 0.0f, Palette::background, (float) getHeight()));
        g.fillAll();

        g.setFont (Fonts::get (9.5f, 700, 0.1f));
        g.setColour (Palette::textMuted);
        // y is the top of a 14 px line. The section builders place it 24 px above their content,
        // which leaves 10 px between heading and widgets.
        for (const auto& [text, y] : headings)
            g.drawText (text.toUpperCase(), margin, y, getWidth() - 2 * margin, 14, juce::Justification::centredLeft, false);
    }

private:
    void heading (const juce::String& text, int y) { headings.push_back ({ text, y }); }

    // Takes ownership, places the component and returns it under its concrete type, so the caller
    // can go on configuring it. The reference is taken before the move, which empties c. It stays
    // valid when owned grows, because the vector moves the pointers and not the components.
    template <typename C>
    C& add (std::unique_ptr<C> c, juce::Rectangle<int> bounds)
    {
        auto& ref = *c;
        c->setBounds (bounds);
        addAndMakeVisible (*c);
        owned.push_back (std::move (c));
        return ref;
    }

    Sample& addSample (juce::Rectangle<int> bounds, std::function<void (juce::Graphics&, Sample&)> painter)
    {
        return add (std::make_unique<Sample> (std::move (painter)), bounds);
    }

    /** A small caption under a sample. */
    void caption (const juce::String& text, juce::Rectangle<int> below)
    {
        // Starts 4 px below the box and is at least 110 px wide, so a narrow sample does not cut
        // its caption. Under a 96 px button the caption ends exactly where the next button begins,
        // 96 + 14 px further on.
        addSample ({ below.getX(), below.getBottom() + 4, juce::jmax (below.getWidth(), 110), 14 },
                   [text] (juce::Graphics& g, Sample& s)
                   {
                       g.setColour (Palette::textMuted.withAlpha (0.8f));
                       g.setFont (Fonts::get (9.5f, 500));
                       g.drawText (text, s.getLocalBounds(), juce::Justification::centredLeft, false);
                   });
    }

    void addButtons()
    {
        heading ("Buttons", 16);
        // One button to draw: label is the caption below it, text the words on it. As with
        // MenuItem, the modifiers return copies and can be chained.
        struct Variant
        {
            juce::String label, text;
            bool hovered = false, toggles = false, on = false, enabled = true;
            juce::String glyph;
            // Empty leaves the button with the look's own colours.
            std::optional<juce::Colour> fill;

            Variant (juce::String l, juce::String t)
                : label (std::move (l))
                , text (std::move (t))
            {
            }
            Variant lit() const
            {
                auto v = *this;
                v.hovered = true;
                return v;
            }
            Variant toggledOn() const
            {
                auto v = *this;
                // Both flags belong together here: toggles makes the button one that switches when
                // clicked, on is the state it is shown in.
                v.toggles = v.on = true;
                return v;
            }
            Variant disabled() const
            {
                auto v = *this;
                v.enabled = false;
                return v;
            }
            Variant filled (juce::Colour c) const
            {
                auto v = *this;
                v.fill = c;
                return v;
            }
            Variant plus() const
            {
                auto v = *this;
                v.glyph = "+";
                return v;
            }
        };

        const std::vector<Variant> variants {
            Variant ("rest", "Export"),
            Variant ("hovered", "Export").lit(),
            Variant ("on", "Loop").toggledOn(),
            Variant ("on, hovered", "Loop").toggledOn().lit(),
            Variant ("disabled", "Export").disabled(),
            Variant ("filled", "Create").filled (Palette::accent),
            Variant ("filled, disabled", "Create").filled (Palette::accent).disabled(),
            Variant ("destructive", "Delete").filled (Palette::red),
            Variant ("leading +", "Add reference").plus(),
            Variant ("leading +, hovered", "Add reference").plus().lit(),
            Variant ("leading +, disabled", "Add reference").plus().disabled(),
        };

        int x = margin, y = 40;
        for (const auto& v : variants)
        {
            const auto width = v.glyph.isEmpty() ? 96 : 150;
            // Eight 96 px buttons and one of 150 px fit the first row, the last ending at 1054.
            // The next would start at 1068 and end at 1218, past 1136, so it wraps. The toggles
            // have a fixed top, so a third row of variants would push the links down into their
            // heading.
            if (x + width > getWidth() - margin)
            {
                x = margin;
                y += 56;
            }

            auto& sample = add (std::make_unique<ButtonSample> (v.text, v.hovered), { x, y, width, 30 });
            sample.button.setClickingTogglesState (v.toggles);
            sample.button.setToggleState (v.on, juce::dontSendNotification);
            sample.button.setEnabled (v.enabled);
            if (v.glyph.isNotEmpty())
            {
                // The glyph and its colour travel as named properties on the button. A property
                // holds a juce::var, which takes no Colour directly, so the colour goes in as
                // text.
                sample.button.getProperties().set ("leadingGlyph", v.glyph);
                sample.button.getProperties().set ("leadingColour", Palette::green.toString());
            }
            if (v.fill)
            {
                sample.button.setColour (juce::TextButton::buttonColourId, *v.fill);
                // The off colour is enough, as no filled variant is toggled on.
                sample.button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
            }
            caption (v.label, sample.getBounds());
            x += width + 14;
        }

        // Links: at rest, hovered, toggled on (no outline, no fill), disabled.
        x = margin;
        // One row step below the last variants: y = 96 for the second row gives 152 for the links.
        y += 56;
        // The number picks the state: 0 at rest, 1 hovered, 2 toggled on, 3 disabled. The loop
        // compares against it, so the order of the entries does not matter.
        const std::vector<std::pair<juce::String, int>> links {
            { "link", 0 }, { "link, hovered", 1 }, { "link, on", 2 }, { "link, disabled", 3 }
        };
        for (const auto& [label, kind] : links)
        {
            auto& sample = add (std::make_unique<ButtonSample> ("Show in folder", kind == 1), { x, y, 110, 22 });
            sample.button.getProperties().set ("link", true);
            sample.button.setClickingTogglesState (kind == 2);
            sample.button.setToggleState (kind == 2, juce::dontSendNotification);
            sample.button.setEnabled (kind != 3);
            // Both text colours are set because the toggled link takes its text from the on
            // colour. With the off colour alone it would differ from the other three.
            sample.button.setColour (juce::TextButton::textColourOffId, Palette::accentLight);
            sample.button.setColour (juce::TextButton::textColourOnId, Palette::accentLight);
            caption (label, sample.getBounds());
            x += 124;
        }
    }

    void addToggles()
    {
        const int y = 236;
        heading ("Toggles and switches", y - 24);
        // After the text come on, hovered and enabled, in that order.
        const std::vector<std::tuple<juce::String, bool, bool, bool>> toggles {
            { "Off", false, false, true },       { "On", true, false, true },         { "Hovered", false, true, true },
            { "On, hovered", true, true, true }, { "Disabled", false, false, false }, { "Disabled on", true, false, false },
        };
        int x = margin;
        for (const auto& [text, on, hovered, enabled] : toggles)
        {
            auto& sample = add (std::make_unique<ToggleSample> (text, on, hovered), { x, y, 120, 24 });
            sample.toggle.setEnabled (enabled);
            x += 120 + 34;
        }

        // drawSwitch at the listen bar's and the protection pill's sizes, on a row of their own.
        const std::vector<std::tuple<juce::String, bool, juce::Colour, juce::Rectangle<float>>> switches {
            { "switch off", false, Palette::accent, { 0, 0, 26, 14 } },  { "switch on", true, Palette::accent, { 0, 0, 26, 14 } },
            { "off, 34 x 18", false, Palette::green, { 0, 0, 34, 18 } }, { "on, green", true, Palette::green, { 0, 0, 34, 18 } },
            { "on, red", true, Palette::red, { 0, 0, 34, 18 } },
        };
        x = margin;
        for (const auto& [label, on, colour, r] : switches)
        {
            const juce::Rectangle<int> box (x, y + 40, 40, 20);
            // The bindings are captured under new names because a structured binding cannot be
            // captured directly in C++17. The switch is centred in the 40 x 20 box: one of 26 x 14
            // lands at (7, 3), one of 34 x 18 at (3, 1).
            addSample (box, [on = on, colour = colour, r = r] (juce::Graphics& g, Sample& s)
                       { drawSwitch (g, r.withCentre (s.getLocalBounds().toFloat().getCentre()), on, colour); });
            caption (label, box);
            x += 120;
        }
    }

    void addFields()
    {
        const int y = 352;
        heading ("Combo box and text editors", y - 24);

        auto& combo = add (std::make_unique<juce::ComboBox>(), { margin, y, 170, 28 });
        // Item ids count from 1, because a combo box uses 0 for nothing selected. Id 2 on the next
        // line is therefore "1/6 octave".
        combo.addItemList ({ "1/3 octave", "1/6 octave", "1/12 octave" }, 1);
        combo.setSelectedId (2, juce::dontSendNotification);
        caption ("combo box", combo.getBounds());

        auto& empty = add (std::make_unique<juce::ComboBox>(), { margin + 184, y, 150, 28 });
        // The ellipsis is not ASCII, so the literal has to be read as UTF-8 explicitly.
        empty.setTextWhenNothingSelected (juce::String::fromUTF8 ("Choose…"));
        caption ("nothing chosen", empty.getBounds());

        // Filled by position in the list below, so the order of the members matters. The last
        // entry spells out pill, readOnly and enabled just to reach height.
        struct Field
        {
            juce::String label, text, placeholder;
            bool pill = false, readOnly = false, enabled = true;
            int height = 28;
        };
        const std::vector<Field> fields {
            { "editor", "Trailer mix v3", {} },
            { "placeholder", {}, "Folder name, e.g. Trailer" },
            { "pill", "Search", {}, true },
            { "read-only", "/home/mix/References", {}, false, true },
            { "disabled", "Not available", {}, false, false, false },
            { "20 px high", "Small", {}, false, false, true, 20 },
        };
        int x = margin + 348;
        int row = y;
        for (const auto& f : fields)
        {
            // Editors start at 372 and advance by 174, so four fit, the last ending at 1054. The
            // fifth would end at 1228 and opens a second row 50 px down, which leaves room for a
            // 28 px editor and its caption.
            if (x + 160 > getWidth() - margin)
            {
                x = margin + 348;
                row += 50;
            }
            auto& editor = add (std::make_unique<juce::TextEditor>(), { x, row, 160, f.height });
            // Has to come before setText: a text editor applies the font to text added afterwards
            // and leaves existing text as it is.
            editor.setFont (Fonts::get (12.0f, 500));
            editor.setIndents (10, 0);
            editor.setJustification (juce::Justification::centredLeft);
            editor.getProperties().set ("pill", f.pill);
            editor.setReadOnly (f.readOnly);
            editor.setEnabled (f.enabled);
            editor.setText (f.text, false);
            // The placeholder shows only while the editor has no text, so the entry that has one
            // leaves its text empty.
            if (f.placeholder.isNotEmpty())
                editor.setTextToShowWhenEmpty (f.placeholder, Palette::textMuted);
            caption (f.label, editor.getBounds());
            x += 174;
        }
    }

    void addControls()
    {
        const int y = 496;
        heading ("Segmented controls and icon buttons", y - 24);

        auto& channels = add (std::make_unique<SegmentedControl> (juce::StringArray { "Stereo", "Mid", "Side" }), { margin, y, 190, 26 });
        caption ("first selected", channels.getBounds());

        auto& view = add (std::make_unique<SegmentedControl> (juce::StringArray { "Bars", "VU" }), { margin + 206, y, 110, 26 });
        // Selection and hover are written into the control directly. No click or pointer is
        // involved, and the first paint comes later, so no repaint has to be asked for.
        view.selected = 1;
        view.hovered = 0;
        caption ("hovered", view.getBounds());

        auto& smoothing = add (std::make_unique<SegmentedControl> (juce::StringArray { "Off", "1/12", "1/6", "1/3", "1 oct" }),
                               { margin + 332, y, 250, 26 });
        smoothing.selected = 3;
        caption ("five segments", smoothing.getBounds());

        int x = margin + 606;
        const std::vector<std::tuple<juce::String, bool, bool, juce::Rectangle<int>>> icons {
            { "stroked", true, false, { 0, 0, 40, 24 } }, { "hovered", true, true, { 0, 0, 40, 24 } },
            { "filled", false, false, { 0, 0, 24, 24 } }, { "filled, hovered", false, true, { 0, 0, 24, 24 } },
            { "12 px", true, false, { 0, 0, 12, 12 } },
        };
        for (const auto& [label, stroke, hovered, r] : icons)
        {
            // Centres the icon vertically in a 24 px row: one of 12 px is placed 6 px lower. The
            // caption is given a fixed box of that row height instead of the icon's bounds, which
            // keeps the captions on one line.
            add (std::make_unique<IconSample> (stroke ? gearIcon() : playIcon(), stroke, hovered),
                 r.withPosition (x, y + (24 - r.getHeight()) / 2));
            caption (label, { x, y, 80, 24 });
            x += 94;
        }
    }

    void addMenus()
    {
        const int y = 570;
        heading ("Popup menu and tooltip", y - 24);

        using M = MenuItem;
        const std::vector<MenuItem> first {
            M::section ("Reference"),
            M::item (juce::String::fromUTF8 ("Rename…")).key ("F2"),
            M::item ("Move to folder").sub().lit(),
            M::item ("Show in folder"),
            M::line(),
            M::item ("Colour").tick().dot (Palette::referenceColours[0]),
            M::item ("Colour").tick().lit().dot (Palette::referenceColours[1]),
            M::item ("Unavailable").off(),
            M::line(),
            M::item ("Delete reference").key ("Del"),
            M::item ("Delete reference").lit(),
            M::item ("Deleted items"),
            M::item ("Deleteable"),
        };
        // A line break in the text makes an item with a second line. Its height comes from the
        // look, so rows can differ in height.
        const std::vector<MenuItem> second {
            M::section ("Region"),
            M::item ("Loop region\nRepeat while playing"),
            M::item ("Start point\nPlay from here").lit(),
            M::item ("Export curve\nAs a .zarudor file").off(),
            M::item ("Show median").tick(),
            M::item ("Show median").tick().lit(),
            M::item ("Open submenu").sub(),
        };

        // Turns a list of items into a painter that draws them as a menu. The painter keeps its
        // own copy of the list, because the lists in addMenus are gone by the time it runs.
        const auto menuPanel = [] (std::vector<MenuItem> items)
        {
            return [items] (juce::Graphics& g, Sample& s)
            {
                auto& look = s.getLookAndFeel();
                const juce::PopupMenu::Options options;
                look.drawPopupMenuBackgroundWithOptions (g, s.getWidth(), s.getHeight(), options);
                const int border = look.getPopupMenuBorderSizeWithOptions (options);
                int top = border;
                for (const auto& item : items)
                {
                    // A header counts 24 px; for other items the look is asked. The ideal width is
                    // ignored, since items fill the panel between its borders.
                    int w = 0, h = 0;
                    if (item.header.isNotEmpty())
                        h = 24;
                    else
                        look.getIdealPopupMenuItemSizeWithOptions (item.text, item.separator, 24, w, h, options);
                    const juce::Rectangle<int> area (border, top, s.getWidth() - 2 * border, h);
                    // Restores the clip region at the end of each pass. Without it the clips would
                    // add up, and the second item would be cut to its overlap with the first,
                    // which is empty.
                    const juce::Graphics::ScopedSaveState state (g);
                    g.reduceClipRegion (area);
                    if (item.header.isNotEmpty())
                        look.drawPopupMenuSectionHeaderWithOptions (g, area, item.header, options);
                    else
                        look.drawPopupMenuItem (g, area, item.separator, item.active, item.highlighted, item.ticked, item.subMenu,
                                                item.text, item.shortcut, nullptr, item.colour ? &*item.colour : nullptr);
                    top += h;
                }
            };
        };

        // Measures a list the way menuPanel draws it, so the two must change together. The 10 is
        // the room above and below the items: with a border of 5 px the painter starts at 5 and
        // ends 5 px above the bottom edge.
        const auto heightOf = [this] (const std::vector<MenuItem>& items)
        {
            int total = 10;
            for (const auto& item : items)
            {
                int w = 0, h = 24;
                if (item.header.isEmpty())
                    getLookAndFeel().getIdealPopupMenuItemSizeWithOptions (item.text, item.separator, 24, w, h, {});
                total += h;
            }
            return total;
        };

        addSample ({ margin, y, 240, heightOf (first) }, menuPanel (first));
        addSample ({ margin + 260, y, 240, heightOf (second) }, menuPanel (second));
        // The 40 px leave 16 px between the taller menu and the next heading, which sits 24 px
        // above nextTop. The tooltip column does not count towards this height.
        nextTop = y + juce::jmax (heightOf (first), heightOf (second)) + 40;

        // Tooltips at the size the look gives them: one line and a wrapped one.
        const juce::StringArray tips { "Level match (L)", "Solo the band under the pointer; click again to hear the whole mix. "
                                                          "Hold Shift to solo two neighbouring bands." };
        int ty = y;
        for (const auto& tip : tips)
        {
            // Only the size of the result is used. The large area around the origin keeps the look
            // from having to fit the tooltip to a screen edge.
            const auto bounds = getLookAndFeel().getTooltipBounds (tip, { 0, 0 }, { -2000, -2000, 4000, 4000 });
            addSample ({ margin + 520, ty, bounds.getWidth(), bounds.getHeight() },
                       [tip] (juce::Graphics& g, Sample& s) { s.getLookAndFeel().drawTooltip (g, tip, s.getWidth(), s.getHeight()); });
            // Advances by the measured height, so a tooltip that wraps onto more lines pushes the
            // next one down.
            ty += bounds.getHeight() + 14;
        }
    }

    void addAlerts()
    {
        // Real alert windows, taken off the desktop and shown in place.
        auto rename = std::make_unique<juce::AlertWindow> ("Rename reference", "A new name for \"Trailer mix v3\".",
                                                           juce::MessageBoxIconType::NoIcon);
        rename->addTextEditor ("name", "Trailer mix v3");
        addDialogButtons (*rename, "Rename", false, "name", "Trailer mix v3");
        styleDialogEditor (*rename, "name", {});
        // Finds the editor by the name given to addTextEditor. An unknown name yields null, which
        // the next line would dereference, so the two names must agree.
        auto* renamed = rename->getTextEditor ("name");
        // The text is changed without notification, so the handler is called by hand on the next
        // line. That handler has to be set by then, as calling an empty std::function throws; keep
        // both lines after the dialog helpers.
        renamed->setText ("Trailer mix v4", false);
        renamed->onTextChange(); // the editor reports text changes asynchronously

        auto create = std::make_unique<juce::AlertWindow> ("New folder", juce::String(), juce::MessageBoxIconType::NoIcon);
        create->addTextEditor ("name", {});
        addDialogButtons (*create, "Create", false, "name", {});
        styleDialogEditor (*create, "name", "Folder name, e.g. Trailer");

        auto remove = std::make_unique<juce::AlertWindow> (
            "Delete reference?", "\"Trailer mix v3\" and its regions are moved to the trash.", juce::MessageBoxIconType::WarningIcon);
        addDialogButtons (*remove, "Delete", true, {}, {});

        const auto y = nextTop;
        heading ("Alert boxes", y - 24);
        int x = margin, top = y;
        int rowHeight = 0;
        for (auto* alert : { rename.get(), create.get(), remove.get() })
        {
            alert->removeFromDesktop();
            alert->setOpaque (false); // shown inside the gallery: let the rounded corners show it
            // The first alert of a row is placed even if it is too wide, since wrapping it would
            // leave an empty row. A new row starts 16 px below the tallest alert so far: heights
            // of 150 and 180 move it down by 196.
            if (x > margin && x + alert->getWidth() > getWidth() - margin)
            {
                x = margin;
                top += rowHeight + 16;
                rowHeight = 0;
            }
            alert->setTopLeftPosition (x, top);
            addAndMakeVisible (alert);
            alerts.push_back (alert);
            rowHeight = juce::jmax (rowHeight, alert->getHeight());
            x += alert->getWidth() + 16;
        }
        nextTop = top + rowHeight + 40;
        // The owners move after the loop, which still needs them for its raw pointers. Moving a
        // unique_ptr leaves the window where it is, so the pointers kept in alerts stay valid.
        ownedAlerts.push_back (std::move (rename));
        ownedAlerts.push_back (std::move (create));
        ownedAlerts.push_back (std::move (remove));
    }

    void addLogoAndPalette()
    {
        const int y = nextTop;
        heading ("Logo and palette", y - 24);

        int x = margin;
        for (const auto side : { 22, 24, 40 })
        {
            addSample ({ x, y, side, side }, [] (juce::Graphics& g, Sample& s) { drawLogoMark (g, s.getLocalBounds().toFloat()); });
            // The box is shifted so that it ends at y + 40 for all sizes: for 22 px it starts at y
            // + 18. The three captions thus share one line, although the logos share their top
            // edge.
            caption (juce::String (side) + " px", { x, y + 40 - side + 0, 40, side });
            x += 56;
        }

        const auto swatch = [] (juce::String name, juce::Colour colour)
        {
            return [name, colour] (juce::Graphics& g, Sample& s)
            {
                // The top 22 px hold the colour and the bottom 14 px the name, leaving 2 px
                // between them in a 38 px sample. The half-pixel inset puts the 1 px outline on
                // whole pixels, so it stays sharp.
                const auto box = s.getLocalBounds().removeFromTop (22).toFloat().reduced (0.5f);
                g.setColour (colour);
                g.fillRoundedRectangle (box, 5.0f);
                g.setColour (juce::Colours::white.withAlpha (0.12f));
                g.drawRoundedRectangle (box, 5.0f, 1.0f);
                g.setColour (Palette::textSecondary);
                g.setFont (Fonts::get (9.5f, 500));
                g.drawText (name, s.getLocalBounds().removeFromBottom (14), juce::Justification::centredLeft, false);
            };
        };

        x = margin + 190;
        int row = y - 6;
        for (const auto& c : paletteColours())
        {
            // Swatches start at 214 and advance by 82, so eleven fit in a row, the last ending at
            // 1110. The 21 palette colours take two rows.
            if (x + 76 > getWidth() - margin)
            {
                x = margin + 190;
                row += 42;
            }
            addSample ({ x, row, 76, 38 }, swatch (c.name, c.colour));
            x += 82;
        }

        x = margin + 190;
        row += 48;
        // Names and colours are matched by index, so the names need at least as many entries as
        // the colours. This row does not wrap; it has room for eleven.
        for (std::size_t i = 0; i < Palette::referenceColours.size(); ++i)
        {
            addSample ({ x, row, 76, 38 }, swatch (Palette::referenceColourNames[i], Palette::referenceColours[i]));
            x += 82;
        }
        // The last section closes with the margin alone, and the constructor takes this value as
        // the final height.
        nextTop = row + 38 + margin;
    }

    std::vector<std::pair<juce::String, int>> headings;
    // Holds the widgets and samples made through add; the gallery's child list does not own them.
    std::vector<std::unique_ptr<juce::Component>> owned;
    std::vector<std::unique_ptr<juce::AlertWindow>> ownedAlerts;
    // The same windows as in ownedAlerts, as plain pointers for the destructor.
    std::vector<juce::AlertWindow*> alerts;
    int nextTop = 0; ///< top of the next section
};

} // namespace

// Layout and measuring happen during construction, when the gallery has no parent and asks the
// default look for its sizes. The look to be shown therefore has to be the default one before this
// call.
std::unique_ptr<juce::Component> makeGallery()
{
    return std::make_unique<Gallery>();
}

} // namespace zizivedi::shots
