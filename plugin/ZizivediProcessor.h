#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zizivedi
{

/** The plug-in's audio processor: one stereo input bus "Input", one stereo output bus
    "Output". For now it passes the mix through unchanged. */
class ZizivediProcessor final : public juce::AudioProcessor
{
public:
    ZizivediProcessor();
    ~ZizivediProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** [audio thread] Allocates nothing. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Zizivedi"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    /** Session state; properties this version does not know are kept and written back. */
    juce::ValueTree state { "DavudavaDuraziv" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZizivediProcessor)
};

} // namespace zizivedi
