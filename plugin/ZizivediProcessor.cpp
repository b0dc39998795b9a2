#include "plugin/ZizivediProcessor.h"

#include "plugin/ZizivediEditor.h"

namespace zizivedi
{

namespace
{
constexpr int schemaVersion = 4;
const juce::Identifier schemaVersionKey { "schemaVersion" };
} // namespace

ZizivediProcessor::ZizivediProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    state.setProperty (schemaVersionKey, schemaVersion, nullptr);
}

ZizivediProcessor::~ZizivediProcessor() = default;

void ZizivediProcessor::prepareToPlay (double, int) {}

void ZizivediProcessor::releaseResources() {}

bool ZizivediProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void ZizivediProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Input and output share channels: the mix passes through as it is.
    for (auto channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

juce::AudioProcessorEditor* ZizivediProcessor::createEditor()
{
    return new ZizivediEditor (*this);
}

void ZizivediProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void ZizivediProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto restored = juce::ValueTree::readFromData (data, (size_t) juce::jmax (0, sizeInBytes));

    if (! restored.hasType (state.getType()))
        return;

    restored.setProperty (schemaVersionKey, schemaVersion, nullptr);
    state = restored;
}

} // namespace zizivedi

// The host's entry point into the plug-in.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new zizivedi::ZizivediProcessor();
}
