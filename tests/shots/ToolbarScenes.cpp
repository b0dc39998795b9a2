// The compare window's toolbar at three widths in each of its looks, and its small controls:
// the protection pill, the panel toggle and the A/B switch in every state.

#include "shots/Scenes.h"
#include "support/FakeEditorModel.h"
#include "support/TonalViewTestAccess.h"
#include "support/ToolbarTestAccess.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"

#include <functional>

namespace zizivedi::shots
{
namespace
{

using test::FakeEditorModel;

constexpr int margin = 16, rowGap = 12, captionHeight = 16;
constexpr juce::int64 tripTime = 1'766'412'202'000; // a fixed moment, shown in the local time zone

/** Pieces laid out top to bottom (or in a grid), each with a caption above it, over the
    window's background. Owns its pieces and the model they were built on. */
class Board : public juce::Component
{
public:
    // The count must be at least 1, because finish() divides by it.
    explicit Board (int columnsToUse = 1)
        : columns (columnsToUse)
    {
    }

    // Takes ownership and returns a reference of the piece's own type for further setup. The
    // reference stays valid as more pieces are added, since the vector moves the pointers and not
    // the components. Give the piece its size before finish() measures it.
    template <typename ComponentType>
    ComponentType& add (std::unique_ptr<ComponentType> piece, const juce::String& caption)
    {
        // Taken before the move below, which leaves the pointer empty.
        auto& ref = *piece;
        addAndMakeVisible (*piece);
        pieces.push_back ({ std::move (piece), caption });
        return ref;
    }

    // Call it after the last add: it places the pieces and sizes the board from them. Every cell
    // is as large as the widest and the tallest piece, which keeps the columns straight.
    void finish()
    {
        int cellWidth = 0, cellHeight = 0;

        for (const auto& p : pieces)
        {
            cellWidth = juce::jmax (cellWidth, p.component->getWidth());
            cellHeight = juce::jmax (cellHeight, p.component->getHeight());
        }

        // Rounds up, so a last row that is not full still counts: 5 pieces in 2 columns give (5 +
        // 1) / 2 = 3 rows.
        const auto rows = ((int) pieces.size() + columns - 1) / columns;
        const auto cellStep = cellHeight + captionHeight + rowGap;

        for (size_t i = 0; i < pieces.size(); ++i)
        {
            const auto column = (int) i % columns, row = (int) i / columns;
            // Columns lie two margins apart, and each piece starts below the strip for its
            // caption. With cells 214 wide, the second column begins at 16 + 214 + 32 = 262.
            pieces[i].component->setTopLeftPosition (margin + column * (cellWidth + 2 * margin), margin + row * cellStep + captionHeight);
        }

        // Takes off the gaps after the last column and row and puts one margin in their place.
        // Seven toolbars of 1220 x 44 in one column have a step of 44 + 16 + 12 = 72, so the board
        // is 1252 wide and 16 + 504 - 12 + 16 = 524 high.
        setSize (margin + columns * (cellWidth + 2 * margin) - margin, margin + rows * cellStep - rowGap + margin);
        // A caption may run one margin past its cell, which still leaves 16 pixels before the next
        // column.
        captionWidth = cellWidth + margin;
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (Palette::background);
        g.setFont (Fonts::get (10.0f, 600, 0.04f));
        g.setColour (Palette::textMuted);

        for (const auto& p : pieces)
        {
            const auto b = p.component->getBounds();
            // The text box is 13 pixels high and ends 3 pixels above the piece. Text that is too
            // long is cut with an ellipsis.
            g.drawText (p.caption, b.getX(), b.getY() - captionHeight, captionWidth, captionHeight - 3, juce::Justification::bottomLeft,
                        true);
        }
    }

    // Declared before the pieces, so it is destroyed after the components that were built on it.
    FakeEditorModel model;

private:
    struct Piece
    {
        std::unique_ptr<juce::Component> component;
        juce::String caption;
    };

    int columns;
    int captionWidth = 0;
    std::vector<Piece> pieces;
};

// The trip time is filled in for every state, while the level stays 0 unless a tripped state
// passes one.
ProtectionStatus protection (ProtectionState state, float level = 0.0f)
{
    ProtectionStatus s;
    s.state = state;
    s.tripPeak = level;
    s.tripTime = tripTime;
    return s;
}

//==================================================================================================
/** The toolbar at one width: the pill off, armed, tripped (two pulse phases); mono with a band
    solo; and the A/B switch shown for a hidden listen bar, with B heard. */
std::unique_ptr<juce::Component> toolbarsAt (int width)
{
    auto board = std::make_unique<Board>();
    // One model serves all the toolbars of the board, so a row's settings carry over to the next
    // rows until one sets them back. The last row, for instance, still has the listen bar hidden
    // and B heard from the row before it. Check the later rows before reordering or adding one.
    auto& model = board->model;

    struct Row
    {
        const char* caption;
        std::function<void (FakeEditorModel&)> setUp;
        float pulsePhase = 0.0f;
    };

    const Row rows[] = {
        { "protection off", [] (FakeEditorModel& m) { m.protection = protection (ProtectionState::disarmed); } },
        { "protection armed", [] (FakeEditorModel& m) { m.protection = protection (ProtectionState::armed); } },
        { "tripped, pulse phase 0", [] (FakeEditorModel& m) { m.protection = protection (ProtectionState::tripped, 1.047f); } },
        { "tripped at a non-finite sample, pulse phase 0.5",
          [] (FakeEditorModel& m) { m.protection = protection (ProtectionState::tripped, std::numeric_limits<float>::infinity()); }, 0.5f },
        { "mono, band solo",
          [] (FakeEditorModel& m)
          {
              m.protection = protection (ProtectionState::armed);
              m.mono = true;
              m.soloBand = 2;
          } },
        { "listen bar hidden: A/B switch, B heard; meters hidden",
          [] (FakeEditorModel& m)
          {
              m.mono = false;
              m.soloBand = -1;
              m.view.listenBar = false;
              m.view.showMeters = false;
              m.listen.state = ListenState::ready;
              m.listen.listeningB = true;
          } },
        { "A/B switch, reference loading; tripped; band solo",
          [] (FakeEditorModel& m)
          {
              m.view.showMeters = true;
              m.listen.state = ListenState::loading;
              m.protection = protection (ProtectionState::tripped, 1.3f);
              m.soloBand = 0;
          } },
    };

    for (const auto& row : rows)
    {
        // Each toolbar must take in the model through tick() before the next row changes it. The
        // pulse phase is set after the tick, so the pill is drawn at exactly the chosen phase.
        row.setUp (model);
        auto toolbar = std::make_unique<Toolbar> (model, model, model, model);
        toolbar->setSize (width, 44);
        toolbar->tick();
        toolbar->getPill().setPulsePhase (row.pulsePhase);
        board->add (std::move (toolbar), juce::String (width) + " px: " + row.caption);
    }

    board->finish();
    return board;
}

// A scene's factory is a plain function pointer without arguments, so each width needs a function
// of its own.
std::unique_ptr<juce::Component> toolbarWide()
{
    return toolbarsAt (1220);
}
std::unique_ptr<juce::Component> toolbarCompact()
{
    return toolbarsAt (759);
}
std::unique_ptr<juce::Component> toolbarNarrow()
{
    return toolbarsAt (419);
}

//==================================================================================================
std::unique_ptr<juce::Component> pills()
{
    auto board = std::make_unique<Board> (2);

    // Four states in two columns fill two rows, so the full pills take the upper two rows and the
    // compact ones the lower two.
    for (const auto compact : { false, true })
    {
        for (const auto& [status, caption] :
             { std::pair (protection (ProtectionState::disarmed), "off"), std::pair (protection (ProtectionState::armed), "armed"),
               std::pair (protection (ProtectionState::tripped, 1.047f), "tripped"),
               std::pair (protection (ProtectionState::tripped, 0.5f), "tripped, pulse 0.5") })
        {
            auto pill = std::make_unique<ProtectionPill>();
            pill->setCompact (compact);
            pill->setState (status);
            // The phase is read from the caption: only a caption containing "0.5" gets the half
            // pulse, so rewording it changes the picture. The 0.5f in that state is its trip
            // level, not its phase.
            pill->setPulsePhase (juce::String (caption).contains ("0.5") ? 0.5f : 0.0f);
            // The preferred width is asked for after the compact flag and the state are set, as
            // the text to fit can depend on both.
            pill->setSize (pill->preferredWidth(), 30);
            board->add (std::move (pill), juce::String (compact ? "compact, " : "") + caption);
        }
    }

    board->finish();
    return board;
}

//==================================================================================================
juce::Path waveIcon()
{
    return juce::Drawable::parseSVGPath ("M1.5 11 C4 4 6 4 8 8 S12 12 14.5 4");
}

std::unique_ptr<juce::Component> iconToggles()
{
    auto board = std::make_unique<Board> (2);

    struct Look
    {
        const char* caption;
        bool on, hovered, enabled;
    };
    const Look looks[] = {
        { "on", true, false, true },
        { "off", false, false, true },
        { "off, hovered", false, true, true },
        { "on, disabled", true, false, false },
        { "off, disabled", false, false, false },
    };

    for (const auto& look : looks)
        for (const auto label : { true, false })
        {
            auto toggle = std::make_unique<IconToggle> ("Tonal", waveIcon(), true);
            toggle->setShowLabel (label);
            toggle->setToggleState (look.on, juce::dontSendNotification);
            toggle->setEnabled (look.enabled);
            toggle->setSize (toggle->preferredWidth(), 26);

            auto& added = board->add (std::move (toggle), juce::String (look.caption) + (label ? "" : ", no label"));

            // Has to follow the add: when a button becomes visible, JUCE works out its state anew
            // from the real mouse, which would undo a hover set earlier.
            if (look.hovered)
                added.setState (juce::Button::buttonOver);
        }

    board->finish();
    return board;
}

//==================================================================================================
std::unique_ptr<juce::Component> abSwitches()
{
    auto board = std::make_unique<Board> (2);

    // The switch is 214 wide, so its middle is at 107: a hover at 180 falls on the right half, B,
    // and one at 20 on the left half, A.
    struct State
    {
        const char* caption;
        bool b, available;
        int hoverX; // -1: no hover
    };
    const State states[] = {
        { "A, B unavailable", false, false, -1 },
        { "A, B unavailable, B hovered", false, false, 180 },
        { "A, B available", false, true, -1 },
        { "A, B hovered", false, true, 180 },
        { "B heard", true, true, -1 },
        { "B heard, A hovered", true, true, 20 },
    };

    for (const auto& state : states)
        for (const auto large : { true, false })
        {
            auto s = std::make_unique<ABSwitch> (large);
            s->setSize (214, large ? 64 : 30);
            s->setState (state.b, state.available);

            // The size and state are set first, so the move is judged against the final layout. A
            // y of 10 lies inside both the 64 and the 30 pixel high switch.
            if (state.hoverX >= 0)
                s->mouseMove (test::mouseEventAt (*s, { (float) state.hoverX, 10.0f }));

            board->add (std::move (s), juce::String (large ? "large: " : "compact: ") + state.caption);
        }

    board->finish();
    return board;
}

} // namespace

const std::vector<Scene>& toolbarScenes()
{
    // The numbers in the toolbar names repeat the widths in the factories by hand, so change both
    // together.
    static const std::vector<Scene> list {
        { "toolbar-1220", toolbarWide }, { "toolbar-759", toolbarCompact }, { "toolbar-419", toolbarNarrow },
        { "protection-pill", pills },    { "icon-toggle", iconToggles },    { "ab-switch", abSwitches },
    };
    return list;
}

} // namespace zizivedi::shots
