#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace zizivedi
{

/** The named colours of the look (32-bit ARGB), constant for the whole run. */
struct Palette
{
    static inline const juce::Colour panel { 0xff323a4f };      ///< top of the main views' gradient
    static inline const juce::Colour background { 0xff272d3d }; ///< bottom of that gradient; window background
    static inline const juce::Colour toolbar { 0xff2d3446 };    ///< compare view's toolbar
    static inline const juce::Colour hairline { 0x12ffffff };   ///< separators, hairline outlines, faint fills
    static inline const juce::Colour accent { 0xff5b5ff0 };     ///< on buttons, menu highlight, selected segment
    static inline const juce::Colour textSecondary { 0xffc3cad8 };
    static inline const juce::Colour textPrimary { 0xfff2f5fa };
    static inline const juce::Colour textMuted { 0xff8a92a8 };
    static inline const juce::Colour textFaint { 0xff515a71 };   ///< scrollbar thumb, track of a switch that is off
    static inline const juce::Colour accentLight { 0xff7d86ff }; ///< focus and hover outlines, ticks; default reference colour
    static inline const juce::Colour amber { 0xffffb547 };       ///< first data colour
    static inline const juce::Colour pink { 0xffff3f8e };        ///< second data colour
    static inline const juce::Colour green { 0xff4fe3b4 };       ///< good or armed
    static inline const juce::Colour yellow { 0xffffbe4d };      ///< caution
    static inline const juce::Colour red { 0xffff4f72 };         ///< bad, over, tripped; destructive buttons
    static inline const juce::Colour field { 0xff20263a };       ///< inset fields
    static inline const juce::Colour popup { 0xff232a3c };       ///< menus, tooltips, floating panels
    static inline const juce::Colour shade { 0x730e121e };       ///< dark translucent shade over content
    static inline const juce::Colour cardTop { 0xff363f56 };     ///< top of the card gradient
    static inline const juce::Colour cardBottom { 0xff2b3244 };  ///< bottom of the card gradient
    static inline const juce::Colour shadeSoft { 0x590e121e };   ///< lighter translucent shade

    /** The colours a reference can be given, in menu order. */
    static inline const std::array<juce::Colour, 7> referenceColours {
        juce::Colour (0xff7d9cff), juce::Colour (0xff5fc8b5), juce::Colour (0xffe48fd6), juce::Colour (0xffa98bff),
        juce::Colour (0xffe8b468), juce::Colour (0xffff8a6b), juce::Colour (0xff6fd3ff),
    };

    /** Display names of referenceColours, same index. */
    static constexpr std::array<const char*, 7> referenceColourNames {
        "Periwinkle", "Teal", "Pink", "Violet", "Amber", "Coral", "Sky",
    };
};

} // namespace zizivedi
