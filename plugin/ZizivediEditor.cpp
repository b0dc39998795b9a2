#include "plugin/ZizivediEditor.h"

#include "plugin/ZizivediProcessor.h"

namespace zizivedi
{

ZizivediEditor::ZizivediEditor (ZizivediProcessor& owner)
    : juce::AudioProcessorEditor (owner)
    , processor (owner)
{
    processor.setEditorAttached (true);
    setSize (1100, 720);
}

ZizivediEditor::~ZizivediEditor()
{
    processor.setEditorAttached (false);
}

void ZizivediEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16181d));
}

} // namespace zizivedi
