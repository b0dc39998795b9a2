// A small console VST3 host for the tests: loads a bundle through JUCE's VST3 hosting,
// describes it, plays audio through it at several rates and block sizes, round-trips its
// state, and prints one JSON report on stdout.
//
//     zizivedi-vst3host <bundle.vst3> [--seconds S]
//
// Exit code 0 when the report could be written (the tests judge its content), 1 when the
// bundle could not be loaded at all.

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>

namespace
{

juce::var describeType (const juce::PluginDescription& d)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("name", d.name);
    o->setProperty ("descriptiveName", d.descriptiveName);
    o->setProperty ("manufacturer", d.manufacturerName);
    o->setProperty ("category", d.category);
    o->setProperty ("version", d.version);
    o->setProperty ("format", d.pluginFormatName);
    o->setProperty ("isInstrument", d.isInstrument);
    o->setProperty ("numInputChannels", d.numInputChannels);
    o->setProperty ("numOutputChannels", d.numOutputChannels);
    o->setProperty ("uid", juce::String::toHexString (d.uniqueId));
    o->setProperty ("deprecatedUid", juce::String::toHexString (d.deprecatedUid));
    o->setProperty ("identifier", d.createIdentifierString());
    return o;
}

juce::var describeBuses (juce::AudioProcessor& p, bool isInput)
{
    juce::Array<juce::var> buses;

    for (int i = 0; i < p.getBusCount (isInput); ++i)
    {
        auto* bus = p.getBus (isInput, i);
        auto* o = new juce::DynamicObject();
        o->setProperty ("name", bus->getName());
        o->setProperty ("layout", bus->getCurrentLayout().getDescription());
        o->setProperty ("channels", bus->getNumberOfChannels());
        o->setProperty ("enabled", bus->isEnabled());
        buses.add (o);
    }

    return buses;
}

juce::var describeParameters (juce::AudioProcessor& p)
{
    juce::Array<juce::var> list;

    for (auto* parameter : p.getParameters())
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("name", parameter->getName (64));
        o->setProperty ("value", parameter->getValue());
        o->setProperty ("text", parameter->getCurrentValueAsText());
        o->setProperty ("automatable", parameter->isAutomatable());
        list.add (o);
    }

    return list;
}

/** Plays seconds of noise through the plug-in in blocks of blockSize and compares the output
    with the input, sample by sample. */
juce::var playThrough (juce::AudioPluginInstance& p, double rate, int blockSize, double seconds)
{
    p.releaseResources();
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.prepareToPlay (rate, blockSize);

    const auto total = (int) std::lround (rate * seconds);
    juce::AudioBuffer<float> input (2, total);
    juce::Random random (0x5eed + blockSize);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            input.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.5f);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    double maxError = 0.0;
    int nonFinite = 0;
    int denormals = 0;

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, total - start);
        block.setSize (2, n, false, false, true);

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);

        midi.clear();
        p.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto out = block.getSample (ch, i);

                if (! std::isfinite (out))
                    ++nonFinite;
                else if (out != 0.0f && std::fpclassify (out) == FP_SUBNORMAL)
                    ++denormals;
                else
                    maxError = juce::jmax (maxError, (double) std::abs (out - input.getSample (ch, start + i)));
            }
        }
    }

    p.releaseResources();

    auto* o = new juce::DynamicObject();
    o->setProperty ("sampleRate", rate);
    o->setProperty ("blockSize", blockSize);
    o->setProperty ("frames", total);
    o->setProperty ("maxError", maxError);
    o->setProperty ("nonFinite", nonFinite);
    o->setProperty ("denormals", denormals);
    o->setProperty ("latency", p.getLatencySamples());
    return o;
}

juce::String hexOf (const Steinberg::TUID id)
{
    return juce::String::toHexString (id, 16, 0).toUpperCase();
}

/** The VST3 factory as the bundle's binary declares it: vendor and every class with its
    class id, category, sub-categories and version. */
juce::var describeFactory (const juce::File& bundle)
{
    const auto binary = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    juce::DynamicLibrary library;

    if (! library.open (binary.getFullPathName()))
        return {};

    using EntryFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = Steinberg::IPluginFactory* (*)();
    auto entry = reinterpret_cast<EntryFn> (library.getFunction ("ModuleEntry"));
    auto exit = reinterpret_cast<ExitFn> (library.getFunction ("ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFn> (library.getFunction ("GetPluginFactory"));

    if (entry == nullptr || exit == nullptr || getFactory == nullptr || ! entry (library.getNativeHandle()))
        return {};

    auto* o = new juce::DynamicObject();

    if (auto* factory = getFactory())
    {
        Steinberg::PFactoryInfo info;
        factory->getFactoryInfo (&info);
        o->setProperty ("vendor", juce::String (info.vendor));

        Steinberg::IPluginFactory2* factory2 = nullptr;
        factory->queryInterface (Steinberg::IPluginFactory2::iid, (void**) &factory2);

        juce::Array<juce::var> classes;

        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            auto* c = new juce::DynamicObject();

            if (factory2 != nullptr)
            {
                Steinberg::PClassInfo2 info2;
                factory2->getClassInfo2 (i, &info2);
                c->setProperty ("cid", hexOf (info2.cid));
                c->setProperty ("name", juce::String (info2.name));
                c->setProperty ("category", juce::String (info2.category));
                c->setProperty ("subCategories", juce::String (info2.subCategories));
                c->setProperty ("vendor", juce::String (info2.vendor));
                c->setProperty ("version", juce::String (info2.version));
            }

            classes.add (c);
        }

        o->setProperty ("classes", classes);

        if (factory2 != nullptr)
            factory2->release();

        factory->release();
    }

    exit();
    return o;
}

class HostApplication final : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "zizivedi-vst3host"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override {}
    void resumed() override {}
    void shutdown() override {}
    void systemRequestedQuit() override { quit(); }
    void unhandledException (const std::exception*, const juce::String&, int) override {}

    void initialise (const juce::String&) override
    {
        const auto args = getCommandLineParameterArray();
        setApplicationReturnValue (run (args));
        quit();
    }

private:
    static int fail (const juce::String& message)
    {
        std::fprintf (stderr, "zizivedi-vst3host: %s\n", message.toRawUTF8());
        return 1;
    }

    int run (const juce::StringArray& args)
    {
        if (args.isEmpty())
            return fail ("usage: zizivedi-vst3host <bundle.vst3> [--seconds S]");

        const auto bundle = args[0];
        auto seconds = 0.25;

        if (auto i = args.indexOf ("--seconds"); i >= 0)
            seconds = args[i + 1].getDoubleValue();

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle);

        if (types.isEmpty())
            return fail ("no plug-in found in " + bundle);

        auto report = std::make_unique<juce::DynamicObject>();
        juce::Array<juce::var> typeList;

        for (auto* t : types)
            typeList.add (describeType (*t));

        report->setProperty ("types", typeList);
        report->setProperty ("factory", describeFactory (juce::File (bundle)));

        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);

        if (instance == nullptr)
            return fail ("could not create the plug-in: " + error);

        report->setProperty ("name", instance->getName());
        report->setProperty ("inputs", describeBuses (*instance, true));
        report->setProperty ("outputs", describeBuses (*instance, false));
        report->setProperty ("parameters", describeParameters (*instance));
        report->setProperty ("hasEditor", instance->hasEditor());
        report->setProperty ("acceptsMidi", instance->acceptsMidi());
        report->setProperty ("producesMidi", instance->producesMidi());
        report->setProperty ("tailSeconds", instance->getTailLengthSeconds());

        juce::Array<juce::var> runs;

        for (auto rate : { 44100.0, 48000.0, 96000.0 })
            for (auto blockSize : { 1, 64, 441, 512, 1023, 4096 })
                runs.add (playThrough (*instance, rate, blockSize, blockSize == 1 ? seconds / 5.0 : seconds));

        report->setProperty ("playThrough", runs);

        // State round trip: the state of one instance restored into a fresh one and saved again.
        juce::MemoryBlock saved;
        instance->getStateInformation (saved);

        auto second = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        juce::MemoryBlock restored;

        if (second != nullptr)
        {
            second->setStateInformation (saved.getData(), (int) saved.getSize());
            second->getStateInformation (restored);
        }

        auto* state = new juce::DynamicObject();
        state->setProperty ("size", (int) saved.getSize());
        state->setProperty ("restoredSize", (int) restored.getSize());
        state->setProperty ("identical", saved == restored);
        state->setProperty ("secondInstance", second != nullptr);
        report->setProperty ("state", state);

        second = nullptr;
        instance = nullptr;

        std::printf ("%s\n", juce::JSON::toString (juce::var (report.release())).toRawUTF8());
        std::fflush (stdout);
        return 0;
    }
};

} // namespace

START_JUCE_APPLICATION (HostApplication)
