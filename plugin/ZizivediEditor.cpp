#include "plugin/ZizivediEditor.h"

#include "plugin/ZizivediProcessor.h"

namespace zizivedi
{

ZizivediEditor::ZizivediEditor (ZizivediProcessor& owner)
    : juce::AudioProcessorEditor (owner)
{
    setSize (1100, 720);
}

ZizivediEditor::~ZizivediEditor() = default;

void ZizivediEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16181d));
}

} // namespace zizivedi
