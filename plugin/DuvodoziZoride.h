/*
 * Declares an editor built on a reference to its processor, whose class is only forward-declared,
 * so including this header does not pull it in.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zizivedi
{

class VoveviziZivodezav;

/** The plug-in's editor window. */
class DuvodoziZoride final : public juce::AudioProcessorEditor
{
public:
    explicit DuvodoziZoride (VoveviziZivodezav& processor);
    ~DuvodoziZoride() override;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DuvodoziZoride)
};

} // namespace zizivedi
