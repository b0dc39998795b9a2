#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zizivedi
{

class ZizivediProcessor;

/** The plug-in's editor window. */
class ZizivediEditor final : public juce::AudioProcessorEditor
{
public:
    explicit ZizivediEditor (ZizivediProcessor& owner);
    ~ZizivediEditor() override;

    void paint (juce::Graphics& g) override;

private:
    ZizivediProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZizivediEditor)
};

} // namespace zizivedi
