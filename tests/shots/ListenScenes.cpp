// The listen bar: without a reference and in each player state, B heard and A heard, selected
// regions and start points, a region being drawn, the edge grip and the hover bubble, three and
// six chips, long names, the narrow widths at which the hint drops its key cap and then itself,
// and the region popover over the bar.

#include "shots/Scenes.h"
#include "support/FakeEditorModel.h"
#include "support/ListenBarTestAccess.h"
#include "support/MouseEvents.h"
#include "ui/common/Fonts.h"
#include "ui/common/Palette.h"
#include "ui/compare/RegionPopover.h"

#include <functional>

namespace zizivedi::shots
{
namespace
{

using test::FakeEditorModel;
using test::region;

// An ordinary row takes 18 + 142 + 14 = 174 px, and ListenBoard grows by that much per bar. With
// popoverRoom added it takes 346 px.
constexpr int margin = 16, captionHeight = 18, rowGap = 14, barHeight = 142;
constexpr int popoverRoom = 172; ///< above a bar whose popover is open
constexpr double songSeconds = 204.0;

/** A song's momentary loudness: a quiet intro, verses, louder choruses, a breakdown and an
    outro, with a beat and some unevenness on top. */
float songLoudness (int block)
{
    // Ten blocks make a second, so block 610 is t = 61.
    const auto t = block / 10.0;
    // The first limit above t wins: t = 61 gives -8.5, and t = 44 already belongs to the chorus
    // because 44 < 44 fails. The steps at 12, 44 and 76 match the verse and chorus in songRegions.
    // The outro falls by 1 dB per second, reaching -32 at t = 200.
    const auto section = t < 12.0    ? -24.0
                         : t < 44.0  ? -13.0
                         : t < 76.0  ? -8.5
                         : t < 108.0 ? -12.5
                         : t < 140.0 ? -8.0
                         : t < 156.0 ? -19.0
                         : t < 188.0 ? -7.5
                                     : -20.0 - (t - 188.0);
    // Two peaks per second, between -1.5 and +1 dB around the section's level. The drift below
    // adds at most 2.3 dB either way.
    const auto beat = 2.5 * std::abs (std::sin (juce::MathConstants<double>::pi * 2.0 * t)) - 1.5;
    const auto drift = 1.5 * std::sin (t * 0.7) + 0.8 * std::sin (t * 3.1 + 1.0);
    // Pushes the last second down by a further 60 dB, so the song ends in near silence.
    const auto tail = t > 203.0 ? -60.0 : 0.0;
    return (float) (section + beat + drift + tail);
}

std::shared_ptr<const ReferenceCurve> song (std::vector<ReferenceCurve::Region> regions = {},
                                            const juce::String& name = "Northern Lights (Master v3)")
{
    return test::listenReference ("ref", name, songSeconds, std::move (regions), songLoudness);
}

std::vector<ReferenceCurve::Region> songRegions()
{
    // The ids are what the scenes put into view.listenRegion to select a region. The last entry
    // has no end and serves as the start point.
    return { region ("1", "Verse", 12.0, 44.0), region ("2", "Chorus", 44.0, 76.0, true), region ("3", "Drop", 140.0) };
}

/** Listen bars top to bottom on the window's background, each with a caption. Owns its bars
    and the model they were built on; a bar's popover lives in the board, above the bar. */
class ListenBoard : public juce::Component
{
public:
    // The height begins as the top margin and then doubles as the place for the next row: add
    // reads it first and enlarges it at the end.
    ListenBoard() { setSize (1240 + 2 * margin, margin); }

    // The bars go first, while the model they refer to and the board that holds their popovers are
    // still complete.
    ~ListenBoard() override
    {
        for (auto& row : rows)
            row.bar.reset();
    }

    /** A bar of the given width on the model as setUp leaves it; act runs once the bar is laid
        out (gestures, popovers). */
    void add (const juce::String& caption, int width, const std::function<void (FakeEditorModel&)>& setUp,
              const std::function<void (ListenBar&)>& act = {}, bool withPopover = false)
    {
        // One model serves all rows. ready and state replace m.listen, but m.view carries over: a
        // region selected in one row stays selected in the next until a setUp changes it.
        setUp (model);
        auto bar = std::make_unique<ListenBar> (model, model);
        addAndMakeVisible (*bar);

        // The first bar lands at 16 + 18 = 34, or at 206 with room for a popover. The board then
        // ends 14 px below the bar, at 190 or 362.
        const auto top = getHeight() + captionHeight + (withPopover ? popoverRoom : 0);
        // Size and reference must be in place before act runs, because the gestures turn times and
        // chips into positions on the laid-out bar. The reference is the one the board holds at
        // this moment, so a scene assigns it before the add it is meant for.
        bar->setBounds (margin, top, width, barHeight);
        bar->setReference (reference);
        bar->updateStatus();

        if (act)
        {
            act (*bar);
            bar->updateStatus(); // the owner's next tick
        }

        // getHeight() is still the old height here, so the caption goes to the top of the row,
        // above the popover's room. It is 1240 px wide even for a narrow bar, so that its text
        // fits.
        captions.push_back ({ caption, juce::Rectangle<int> (margin, getHeight(), 1240, captionHeight - 4) });
        rows.push_back ({ std::move (bar) });
        setSize (getWidth(), top + barHeight + rowGap);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (Palette::background);
        g.setFont (Fonts::get (10.0f, 600, 0.04f));
        g.setColour (Palette::textMuted);

        for (const auto& [text, area] : captions)
            g.drawText (text, area, juce::Justification::bottomLeft, true);
    }

    FakeEditorModel model;
    std::shared_ptr<const ReferenceCurve> reference;

private:
    struct Built
    {
        std::unique_ptr<ListenBar> bar;
    };

    std::vector<Built> rows;
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> captions;
};

// Starts from a default listen state, so nothing is left over from the previous row. For the same
// reason a scene that wants another gain has to set it after this call.
void ready (FakeEditorModel& m, double position, bool listeningB, bool hostPlaying = true)
{
    m.listen = {};
    m.listen.state = ListenState::ready;
    m.listen.positionSeconds = position;
    m.listen.listeningB = listeningB;
    m.listen.hostPlaying = hostPlaying;
    m.listen.matchGainDb = -3.2f;
    m.listen.audioPath = "/home/me/Music/Northern Lights (Master v3).wav";
}

void state (FakeEditorModel& m, int playerState)
{
    m.listen = {};
    m.listen.state = playerState;
    m.listen.audioPath = "/home/me/Music/Northern Lights (Master v3).wav";
}

// Valid once the bar has been laid out, as xForTime depends on its width. The default y is the
// height at which the scenes point into the waveform.
juce::Point<float> atTime (const ListenBar& bar, double seconds, float y = 80.0f)
{
    return { bar.xForTime (seconds), y };
}

// Calls the handler directly with a made-up event, so the result does not depend on where the real
// pointer is.
void hover (ListenBar& bar, juce::Point<float> p)
{
    bar.mouseMove (test::mouseEventAt (bar, p));
}

//==================================================================================================
std::unique_ptr<juce::Component> listenStates()
{
    auto board = std::make_unique<ListenBoard>();

    // Comes before the reference is assigned, so this bar is given a null one.
    board->add ("no reference", 1240, [] (FakeEditorModel& m) { state (m, ListenState::stopped); });
    board->reference = song (songRegions());

    const std::pair<int, const char*> states[] = {
        { ListenState::stopped, "stopped" },
        { ListenState::loading, "loading the audio" },
        { ListenState::missing, "audio file moved" },
        { ListenState::unreadable, "audio file unreadable" },
        { ListenState::captured, "captured reference" },
    };

    for (const auto& [s, caption] : states)
        board->add (caption, 1240, [s = s] (FakeEditorModel& m) { state (m, s); });

    board->add ("ready, waiting on DAW playback; A heard: dashed playhead", 1240,
                [] (FakeEditorModel& m) { ready (m, 98.4, false, false); });
    board->add ("ready, B playing: solid playhead; gain +1.5 dB", 1240,
                [] (FakeEditorModel& m)
                {
                    ready (m, 58.0, true);
                    m.listen.matchGainDb = 1.5f;
                });
    board->add ("B tracking, gain limited by the protection (yellow)", 1240,
                [] (FakeEditorModel& m)
                {
                    ready (m, 120.0, false);
                    m.listen.matchGainDb = -6.0f;
                    m.listen.matchLimited = true;
                });
    board->add ("played to the end, level matching off", 1240,
                [] (FakeEditorModel& m)
                {
                    ready (m, songSeconds, true, false);
                    m.listen.playedToEnd = true;
                    // Level matching stays off in the shared model from here on, so this row has
                    // to remain the last one or be followed by one that turns it on again.
                    m.view.matchLevel = false;
                });
    return board;
}

std::unique_ptr<juce::Component> listenRegions()
{
    auto board = std::make_unique<ListenBoard>();
    board->reference = song (songRegions());

    board->add ("the chorus selected, compared alone", 1240,
                [] (FakeEditorModel& m)
                {
                    // 61 s lies inside region "2", the chorus from 44 to 76 s.
                    ready (m, 61.0, true);
                    m.view.listenRegion = "2";
                    m.view.compareRegion = true;
                });
    board->add ("a start point selected", 1240,
                [] (FakeEditorModel& m)
                {
                    ready (m, 150.0, true);
                    m.view.listenRegion = "3";
                    m.view.compareRegion = false;
                });
    board->add (
        "a region being drawn, with its bubbles", 1240,
        [] (FakeEditorModel& m)
        {
            ready (m, 30.0, false);
            // Undoes the selection of region "3" that the previous row left in the shared model.
            m.view.listenRegion.clear();
        },
        [] (ListenBar& bar)
        {
            // Press and drag without a release, so the region from 96 to 128 s is still being
            // drawn when the picture is taken. The drag event carries the press position as well,
            // which must be the same point as in mouseDown.
            const auto down = atTime (bar, 96.0), to = atTime (bar, 128.0);
            bar.mouseDown (test::mouseEventAt (bar, down, juce::ModifierKeys::leftButtonModifier));
            bar.mouseDrag (test::mouseEventAt (bar, to, juce::ModifierKeys::leftButtonModifier, 1, down, true));
        });
    board->add (
        "the grip over the chorus's end", 1240, [] (FakeEditorModel& m) { ready (m, 30.0, false); },
        [] (ListenBar& bar) { hover (bar, atTime (bar, 76.0)); });
    board->add (
        "hovering empty waveform", 1240, [] (FakeEditorModel& m) { ready (m, 30.0, false); },
        [] (ListenBar& bar) { hover (bar, atTime (bar, 118.0)); });
    board->add (
        "hovering near the left end: the bubble starts at the column's edge", 1240, [] (FakeEditorModel& m) { ready (m, 30.0, false); },
        [] (ListenBar& bar) { hover (bar, atTime (bar, 1.0)); });
    board->add (
        "a region start waiting for its end", 1240, [] (FakeEditorModel& m) { ready (m, 160.0, false); },
        [] (ListenBar& bar)
        {
            // Puts the bar halfway through marking a region, with the start fixed at the
            // playhead's 160 s. The pointer at 175 s then stands where an end could follow.
            ListenBarTestAccess::pendingRegionStart (bar) = 160.0;
            hover (bar, atTime (bar, 175.0));
        });
    return board;
}

std::unique_ptr<juce::Component> listenChips()
{
    auto board = std::make_unique<ListenBoard>();

    board->reference = song (songRegions());
    board->add (
        "three chips and Add fill the row", 1240,
        [] (FakeEditorModel& m)
        {
            ready (m, 61.0, true);
            m.view.listenRegion = "2";
        },
        [] (ListenBar& bar) { hover (bar, bar.chipBounds (3).getCentre()); });

    std::vector<ReferenceCurve::Region> six { region ("1", "Intro", 0.0, 12.0),       region ("2", "Verse 1", 12.0, 44.0),
                                              region ("3", "Chorus 1", 44.0, 76.0),   region ("4", "Verse 2", 76.0, 108.0),
                                              region ("5", "Chorus 2", 108.0, 140.0), region ("6", "Drop", 156.0) };
    // Affects the bars added from here on; those above were given their reference when they were
    // added.
    board->reference = song (six);
    board->add (
        "six chips, 66 px, scrolled by one wheel notch", 1240,
        [] (FakeEditorModel& m)
        {
            ready (m, 120.0, true);
            m.view.listenRegion = "5";
        },
        [] (ListenBar& bar)
        {
            // The empty braces matter: the struct has no defaults of its own, so its other fields
            // would be undefined. The chip to hover is looked up after the scroll, at its new
            // place.
            juce::MouseWheelDetails wheel {};
            wheel.deltaY = -0.5f;
            bar.mouseWheelMove (test::mouseEventAt (bar, bar.chipBounds (2).getCentre()), wheel);
            hover (bar, bar.chipBounds (4).getCentre());
        });

    // The start point at 93 s follows the bridge's end by one second. On a 1240 px bar showing 204
    // s that is about 6 px at most, too little for two labels side by side.
    board->reference = song ({ region ("1", "The first verse, after the long intro", 10.0, 44.0),
                               region ("2", "Chorus with the big harmonies", 46.0, 76.0), region ("3", "Bridge", 80.0, 92.0),
                               region ("4", "A start point just after the bridge", 93.0) },
                             "An exceptionally long reference title from a streaming playlist export (Remastered 2024)");
    board->add ("long names: labels drop to their numbers, chip names and the title end in an ellipsis", 1240,
                [] (FakeEditorModel& m)
                {
                    ready (m, 50.0, true);
                    m.view.listenRegion = "2";
                });
    return board;
}

std::unique_ptr<juce::Component> listenNarrow()
{
    auto board = std::make_unique<ListenBoard>();
    board->reference = song (songRegions());

    // The model is set up alike for all five bars, so differences between them come from the width
    // alone. 900 and 899 stand on either side of the limit for the chips.
    for (const auto& [width, caption] :
         { std::pair (900, "900 px: the narrowest with chips"), std::pair (899, "899 px: no chips"),
           std::pair (600, "600 px: the hint without its key cap"), std::pair (500, "500 px: a narrow left column, no room for the gain"),
           std::pair (380, "380 px: no hint") })
        board->add (caption, width, [] (FakeEditorModel& m) { ready (m, 61.0, true); });

    return board;
}

std::unique_ptr<juce::Component> listenPopovers()
{
    auto board = std::make_unique<ListenBoard>();
    board->reference = song (songRegions());

    board->add (
        "a new region's popover", 1240,
        [] (FakeEditorModel& m)
        {
            ready (m, 61.0, true);
            m.view.listenRegion = "2";
            m.view.compareRegion = true;
        },
        [] (ListenBar& bar) { bar.openRegionPopover (1, true); }, true);
    board->add (
        "a start point's popover, near the left end", 1240, [] (FakeEditorModel& m) { ready (m, 61.0, true); },
        [] (ListenBar& bar)
        {
            // A start at 4 s comes before the verse at 12 s, which is why the new point is opened
            // as number 0.
            bar.addRegion (region ({}, {}, 4.0), false);
            bar.openRegionPopover (0, false);
        },
        true);
    board->add (
        "a region near the right end, with a long name", 1240, [] (FakeEditorModel& m) { ready (m, 61.0, true); },
        [] (ListenBar& bar)
        {
            // A start at 188 s comes after the drop at 140 s, so the new region follows the three
            // existing ones as number 3.
            bar.addRegion (region ({}, "The very last chorus before the outro fades", 188.0, 203.0, false), false);
            bar.openRegionPopover (3, false);
        },
        true);
    return board;
}

} // namespace

// Pairs each scene's name with the function that builds it. The functions are listed and not
// called, so a board is built when its scene is asked for. The list itself is made once and
// shared.
const std::vector<Scene>& listenScenes()
{
    static const std::vector<Scene> list {
        { "listen-states", listenStates }, { "listen-regions", listenRegions },   { "listen-chips", listenChips },
        { "listen-narrow", listenNarrow }, { "listen-popovers", listenPopovers },
    };
    return list;
}

} // namespace zizivedi::shots
