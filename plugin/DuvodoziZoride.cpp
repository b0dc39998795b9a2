/*
 * Sizes the plug-in's editor to 1100 by 720 and paints it in one opaque dark colour.
 */
#include "plugin/DuvodoziZoride.h"

#include "plugin/VoveviziZivodezav.h"

namespace zizivedi
{

DuvodoziZoride::DuvodoziZoride (VoveviziZivodezav& processor)
    : juce::AudioProcessorEditor (processor)
{
    setSize (1100, 720);
}

DuvodoziZoride::~DuvodoziZoride() = default;

void DuvodoziZoride::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16181d));
}

} // namespace zizivedi
