// A small console VST3 host for the tests: loads a bundle through JUCE's VST3 hosting,
// describes it, plays audio through it at several rates and block sizes, round-trips its
// state, and prints one JSON report on stdout.
//
//     zizivedi-vst3host <bundle.vst3> [--seconds S] [--reference ID]
//     zizivedi-vst3host <bundle.vst3> --editor-listen ID --out FOLDER
//     zizivedi-vst3host <bundle.vst3> --editor-idle SECONDS
//
// The second form opens the editor on a window of the X display, selects the reference through
// the session state, plays a mix while switching "listenB" on and off, and writes the output of
// each part and screenshots of the window into FOLDER (see editorListen).
//
// The third form opens the editor on a window and feeds silence with the transport stopped from
// an audio thread at real time for SECONDS, as a DAW with a stopped project does (for the idle
// probe in bench/).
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

/** Lets the hosting layer take the latency the plug-in reported (it arrives as a message). */
void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

/** Plays seconds of noise through the plug-in in blocks of blockSize and compares the output
    with the input delayed by the latency the plug-in reports, sample by sample. */
juce::var playThrough (juce::AudioPluginInstance& p, double rate, int blockSize, double seconds)
{
    p.releaseResources();
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    settle();
    const auto latency = p.getLatencySamples();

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
                {
                    const auto source = start + i - latency;
                    const auto expected = source >= 0 ? input.getSample (ch, source) : 0.0f;
                    maxError = juce::jmax (maxError, (double) std::abs (out - expected));
                }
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
    o->setProperty ("latency", latency);
    return o;
}

/** A unit impulse at sample 100 played through the plug-in, optionally bypassed through the
    wrapper's bypass parameter: where it comes out and how loud. */
juce::var impulseDelay (juce::AudioPluginInstance& p, double rate, bool bypassed)
{
    p.releaseResources();
    p.setPlayConfigDetails (2, 2, rate, 512);
    p.prepareToPlay (rate, 512);
    settle();

    if (auto* bypass = p.getBypassParameter())
        bypass->setValue (bypassed ? 1.0f : 0.0f);

    constexpr int impulseAt = 100, total = 4096, blockSize = 256;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int foundAt = -1, nonZero = 0;
    float peak = 0.0f;

    for (int start = 0; start < total; start += blockSize)
    {
        block.clear();

        if (impulseAt >= start && impulseAt < start + blockSize)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, impulseAt - start, 0.5f);

        p.processBlock (block, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = block.getSample (0, i);

            if (x != 0.0f)
            {
                ++nonZero;

                if (std::abs (x) > peak)
                {
                    peak = std::abs (x);
                    foundAt = start + i;
                }
            }
        }
    }

    if (auto* bypass = p.getBypassParameter())
        bypass->setValue (0.0f);

    p.releaseResources();

    auto* o = new juce::DynamicObject();
    o->setProperty ("sampleRate", rate);
    o->setProperty ("bypassed", bypassed);
    o->setProperty ("latency", p.getLatencySamples());
    o->setProperty ("delay", foundAt < 0 ? -1 : foundAt - impulseAt);
    o->setProperty ("peak", peak);
    o->setProperty ("nonZero", nonZero);
    return o;
}

/** Which bus layouts the plug-in accepts. */
juce::var describeLayouts (juce::AudioPluginInstance& p)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set in, out;
    };
    const Case cases[] = { { "stereo", Set::stereo(), Set::stereo() },
                           { "monoIn", Set::mono(), Set::stereo() },
                           { "monoOut", Set::stereo(), Set::mono() },
                           { "surroundOut", Set::stereo(), Set::create5point1() },
                           { "surround", Set::create5point1(), Set::create5point1() } };

    auto* o = new juce::DynamicObject();

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        o->setProperty (c.name, p.checkBusesLayoutSupported (layout));
    }

    return o;
}

/** The settings file the plug-in's library service watches, under XDG_CONFIG_HOME or ~/.config. */
juce::File settingsFile()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto config = xdg.isNotEmpty() ? juce::File (xdg)
                                         : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return config.getChildFile ("Vantrell/Zizivedi/settings.json");
}

/** Rewrites the settings file whole with the two lookahead keys, as another program would. */
bool writeLookaheadSettings (bool on, double ms)
{
    auto file = settingsFile();
    file.getParentDirectory().createDirectory();
    auto* o = new juce::DynamicObject();
    o->setProperty ("protectionLookahead", on);
    o->setProperty ("lookaheadMs", ms);
    const auto text = juce::JSON::toString (juce::var (o));
    const auto temp = file.getSiblingFile ("settings.json.tmp");
    return temp.replaceWithText (text) && temp.moveFileTo (file);
}

/** Latency at 48 kHz for each lookahead setting, each written while the plug-in runs: the value
    reported and how long after the write it was reported. */
juce::var latencyFollowsSettings (juce::AudioPluginInstance& p)
{
    p.releaseResources();
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);

    struct Step
    {
        const char* name;
        bool on;
        double ms;
        int expected;
    };
    const Step steps[] = { { "off", false, 1.0, 0 }, { "5 ms", true, 5.0, 240 }, { "1 ms", true, 1.0, 48 } };
    juce::Array<juce::var> results;

    for (const auto& step : steps)
    {
        const auto written = writeLookaheadSettings (step.on, step.ms);
        const auto start = juce::Time::getMillisecondCounterHiRes();

        while (p.getLatencySamples() != step.expected && juce::Time::getMillisecondCounterHiRes() - start < 5000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        auto* o = new juce::DynamicObject();
        o->setProperty ("setting", step.name);
        o->setProperty ("written", written);
        o->setProperty ("expected", step.expected);
        o->setProperty ("latency", p.getLatencySamples());
        o->setProperty ("ms", juce::Time::getMillisecondCounterHiRes() - start);
        results.add (o);
    }

    p.releaseResources();
    return results;
}

/** The plug-in's state as a tree, from its binary form. */
juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}

/** The plug-in's own state bytes, out of the hosting layer's wrapper (its component state). */
juce::MemoryBlock componentState (juce::AudioPluginInstance& p)
{
    juce::MemoryBlock wrapped, raw;
    p.getStateInformation (wrapped);

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            raw.fromBase64Encoding (component->getAllSubText());

    return raw;
}

/** Hands the plug-in state bytes as its component state, as a DAW loading a project does. */
void setComponentState (juce::AudioPluginInstance& p, const juce::MemoryBlock& raw)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (raw.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (xml, wrapped);
    p.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

/** A state of the current schema in which every key differs from its initial value. */
juce::MemoryBlock stateOffDefaults()
{
    juce::ValueTree t ("DavudavaDuraziv");
    juce::MemoryBlock frozen (2880, true);
    auto* curve = static_cast<float*> (frozen.getData());

    for (int i = 0; i < 720; ++i)
        curve[i] = -50.0f + (float) i * 0.05f;

    // clang-format off
    const std::pair<const char*, juce::var> properties[] = {
        { "schemaVersion", 4 }, { "mono", true }, { "protectionArmed", false },
        { "referenceId", "ref-9" }, { "referenceName", "Late Train" }, { "response", 3 },
        { "showMixRange", true }, { "showReferenceMedian", true }, { "showDeltaArea", false },
        { "showTonal", false }, { "showMeters", true }, { "referencesCollapsed", true },
        { "showReference", false }, { "channel", 2 }, { "smoothingOctaves", 0.5 },
        { "closedFolders", "Rock\nJazz" }, { "tilt", 1.5 }, { "bandsView", true },
        { "crossovers", "80.0,250.5,2000.0,9000.0" }, { "frozenCurve", juce::var (frozen) }, { "vuView", true },
        { "combinedBars", true }, { "peakHoldForever", true }, { "vuPeakMode", true },
        { "vuLongTerm", false }, { "stereoCollapsed", true }, { "meterScale", 17 },
        { "vuCalibrationDb", -14.0 }, { "listenB", true }, { "listenPosition", -1.0 },
        { "listenBar", false }, { "matchLevel", false }, { "listenRegion", "region-7" },
        { "compareRegion", true },
    };
    // clang-format on

    for (const auto& [name, value] : properties)
        t.setProperty (name, value, nullptr);

    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    t.writeToStream (out);
    out.flush();
    return block;
}

/** Keys of a whose values differ in b, and keys missing from either. */
juce::StringArray differingKeys (const juce::ValueTree& a, const juce::ValueTree& b)
{
    juce::StringArray keys;

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);

        if (! b.hasProperty (name) || ! (b.getProperty (name) == a.getProperty (name)))
            keys.add (name.toString());
    }

    for (int i = 0; i < b.getNumProperties(); ++i)
        if (! a.hasProperty (b.getPropertyName (i)))
            keys.add (b.getPropertyName (i).toString());

    return keys;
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
    using FactoryFn = Steinberg::IPluginFactory* (*) ();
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

/** A transport that plays from 0, as a DAW's does while its play button is down. */
struct PlayingHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double) samples / 48000.0);
        return info;
    }

    juce::int64 samples = 0;
};

/** Selects a reference through the session state, then automates "listenB" as a host does: the
    silent mix must give way to B while the parameter is on, and come back when it is off. */
juce::var listenBAutomation (juce::AudioPluginInstance& p, const juce::String& referenceId)
{
    juce::ValueTree t ("DavudavaDuraziv");
    t.setProperty ("schemaVersion", 4, nullptr);
    t.setProperty ("referenceId", referenceId, nullptr);
    t.setProperty ("protectionArmed", false, nullptr);
    juce::MemoryBlock raw;
    {
        juce::MemoryOutputStream out (raw, false);
        t.writeToStream (out);
    }
    setComponentState (p, raw);

    PlayingHead head;
    p.setPlayHead (&head);
    p.releaseResources();
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500); // the listen controller loads the file

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    auto* parameter = p.getParameters()[0];

    auto play = [&] (int blocks)
    {
        double sum = 0.0;

        for (int b = 0; b < blocks; ++b)
        {
            block.clear();
            p.processBlock (block, midi);
            head.samples += 512;

            if (b >= blocks / 2)
                for (int i = 0; i < 512; ++i)
                    sum += (double) block.getSample (0, i) * block.getSample (0, i);

            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }

        return 10.0 * std::log10 (sum / (blocks / 2 * 512) + 1.0e-30);
    };

    auto* o = new juce::DynamicObject();
    o->setProperty ("rmsOnA", play (40));
    parameter->setValueNotifyingHost (1.0f);
    o->setProperty ("rmsOnB", play (80));
    parameter->setValueNotifyingHost (0.0f);
    o->setProperty ("rmsBackOnA", play (80));
    p.releaseResources();
    p.setPlayHead (nullptr);
    return o;
}

/** Writes stereo samples as raw interleaved 32-bit floats. */
bool writeFloats (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::MemoryBlock data;

    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto v = audio.getSample (ch, i);
            data.append (&v, sizeof (v));
        }

    return file.replaceWithData (data.getData(), data.getSize());
}

/** The window's picture from the X server (xwd, then ffmpeg to PNG); true when the PNG exists. */
bool screenshot (juce::Component& window, const juce::File& png)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return false;

    const auto xwd = png.withFileExtension ("xwd");
    const auto id = juce::String ((juce::pointer_sized_uint) peer->getNativeHandle());
    juce::ChildProcess grab, convert;

    if (! grab.start (juce::StringArray { "xwd", "-silent", "-id", id, "-out", xwd.getFullPathName() })
        || ! grab.waitForProcessToFinish (20000))
        return false;

    if (! convert.start (juce::StringArray { "ffmpeg", "-loglevel", "error", "-y", "-i", xwd.getFullPathName(), png.getFullPathName() })
        || ! convert.waitForProcessToFinish (20000))
        return false;

    xwd.deleteFile();
    return png.existsAsFile();
}

/** The editor in a window of its own, as a DAW shows it. */
struct EditorWindow final : juce::DocumentWindow
{
    explicit EditorWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("Zizivedi", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setContentOwned (editor, true);
        setTopLeftPosition (0, 0);
        setVisible (true);
    }
};

/** With the editor open on a window: the reference selected through the session state, a
    1 kHz stereo sine at -20 dBFS played for 16 s on A (so the level match has settled), then
    4 s with "listenB" on and 1.5 s with it off again, at about real time while B plays. Writes
    "mix.f32" (the last 4 s of A's output), "b.f32" (B's output from 1 s after the switch),
    "a-again.f32" (the last second after switching back) and "editor@1x.png" and
    "editor@1.5x.png", the window at the editor's scale 1 and after the host resized it by 1.5. */
juce::var editorListen (juce::AudioPluginInstance& p, const juce::String& referenceId, const juce::File& out)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    out.createDirectory();

    juce::ValueTree t ("DavudavaDuraziv");
    t.setProperty ("schemaVersion", 4, nullptr);
    t.setProperty ("referenceId", referenceId, nullptr);
    juce::MemoryBlock raw;
    {
        juce::MemoryOutputStream stream (raw, false);
        t.writeToStream (stream);
    }
    setComponentState (p, raw);

    PlayingHead head;
    p.setPlayHead (&head);
    p.releaseResources();
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.prepareToPlay (rate, blockSize);

    auto* o = new juce::DynamicObject();
    auto window = std::make_unique<EditorWindow> (p.createEditorIfNeeded());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (2000); // the reference loads, the window draws
    o->setProperty ("latency", p.getLatencySamples());
    o->setProperty ("editorWidth", window->getContentComponent()->getWidth());
    o->setProperty ("editorHeight", window->getContentComponent()->getHeight());

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    auto* parameter = p.getParameters()[0];
    juce::int64 mixSample = 0, keptFrom = 0;

    // Plays n blocks of the mix; keeps the output from block keepFrom on (from keptFrom, counted
    // in samples of the mix since the start).
    auto play = [&] (int n, int keepFrom, int waitMs)
    {
        keptFrom = mixSample + (juce::int64) keepFrom * blockSize;
        juce::AudioBuffer<float> kept (2, juce::jmax (0, n - keepFrom) * blockSize);

        for (int b = 0; b < n; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = (float) (0.1 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) mixSample++ / rate));
                block.setSample (0, i, v);
                block.setSample (1, i, v);
            }

            p.processBlock (block, midi);
            head.samples += blockSize;

            if (b >= keepFrom)
                for (int ch = 0; ch < 2; ++ch)
                    kept.copyFrom (ch, (b - keepFrom) * blockSize, block, ch, 0, blockSize);

            juce::MessageManager::getInstance()->runDispatchLoopUntil (waitMs);
        }

        return kept;
    };

    const auto blocksPerSecond = rate / blockSize;
    const auto mix = play ((int) (16 * blocksPerSecond), (int) (12 * blocksPerSecond), 1);
    o->setProperty ("mixFrom", keptFrom);
    parameter->setValueNotifyingHost (1.0f);
    const auto b = play ((int) (4 * blocksPerSecond), (int) blocksPerSecond, 10);
    o->setProperty ("bFrom", keptFrom);
    parameter->setValueNotifyingHost (0.0f);
    const auto back = play ((int) (1.5 * blocksPerSecond), (int) (0.5 * blocksPerSecond), 1);
    o->setProperty ("aFrom", keptFrom);

    o->setProperty ("mixWritten", writeFloats (out.getChildFile ("mix.f32"), mix));
    o->setProperty ("bWritten", writeFloats (out.getChildFile ("b.f32"), b));
    o->setProperty ("aWritten", writeFloats (out.getChildFile ("a-again.f32"), back));
    o->setProperty ("shot1", screenshot (*window, out.getChildFile ("editor@1x.png")));

    // The host makes the window half as large again; the editor takes the scale from the width.
    auto* editor = window->getContentComponent();
    editor->setSize (editor->getWidth() * 3 / 2, editor->getHeight() * 3 / 2);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    o->setProperty ("scaledWidth", editor->getWidth());
    o->setProperty ("scaledHeight", editor->getHeight());
    o->setProperty ("shot15", screenshot (*window, out.getChildFile ("editor@1.5x.png")));

    window = nullptr;
    p.releaseResources();
    p.setPlayHead (nullptr);
    return o;
}

/** Feeds blocks of silence at real time with the transport stopped, as a host's audio thread. */
struct SilentFeed final : juce::Thread
{
    explicit SilentFeed (juce::AudioPluginInstance& p)
        : juce::Thread ("host audio")
        , plugin (p)
    {
    }

    void run() override
    {
        constexpr double rate = 48000.0;
        constexpr int blockSize = 512;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        auto due = juce::Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            block.clear();
            plugin.processBlock (block, midi);
            due += 1000.0 * blockSize / rate;
            const auto wait = due - juce::Time::getMillisecondCounterHiRes();

            if (wait > 0.0)
                juce::Thread::sleep ((int) wait);
        }
    }

    juce::AudioPluginInstance& plugin;
};

struct StoppedHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (false);
        info.setTimeInSamples (0);
        info.setTimeInSeconds (0.0);
        return info;
    }
};

/** The editor open on a window while silence plays with the transport stopped, on the
    application's own message loop (as a DAW runs it: blocking in poll, not the polling loop of
    runDispatchLoopUntil). Ends after the given time and then calls done. */
struct EditorIdle final : juce::Timer
{
    EditorIdle (std::unique_ptr<juce::AudioPluginInstance> p, double seconds, std::function<void()> whenDone)
        : plugin (std::move (p))
        , feed (*plugin)
        , done (std::move (whenDone))
    {
        plugin->setPlayHead (&head);
        plugin->releaseResources();
        plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);
        window = std::make_unique<EditorWindow> (plugin->createEditorIfNeeded());
        feed.startThread (juce::Thread::Priority::highest);
        startTimer ((int) (seconds * 1000.0));
    }

    void timerCallback() override
    {
        stopTimer();
        feed.stopThread (2000);
        window = nullptr;
        plugin->releaseResources();
        plugin->setPlayHead (nullptr);
        plugin = nullptr;
        done();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    StoppedHead head;
    SilentFeed feed;
    std::unique_ptr<EditorWindow> window;
    std::function<void()> done;
};

class HostApplication final : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "zizivedi-vst3host"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override {}
    void resumed() override {}
    void shutdown() override { idle = nullptr; }
    void systemRequestedQuit() override { quit(); }
    void unhandledException (const std::exception*, const juce::String&, int) override {}

    void initialise (const juce::String&) override
    {
        const auto args = getCommandLineParameterArray();
        const auto result = run (args);

        if (result >= 0)
        {
            setApplicationReturnValue (result);
            quit();
        }
    }

private:
    std::unique_ptr<EditorIdle> idle;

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

        if (auto i = args.indexOf ("--editor-idle"); i >= 0)
        {
            idle = std::make_unique<EditorIdle> (std::move (instance), args[i + 1].getDoubleValue(), [] { quit(); });
            return -1; // the message loop runs on; the session quits itself
        }

        if (auto i = args.indexOf ("--editor-listen"); i >= 0)
        {
            const auto folder = juce::File (args[args.indexOf ("--out") + 1]);
            report->setProperty ("editorListen", editorListen (*instance, args[i + 1], folder));
            instance = nullptr;
            std::printf ("%s\n", juce::JSON::toString (juce::var (report.release())).toRawUTF8());
            std::fflush (stdout);
            return 0;
        }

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
        report->setProperty ("layouts", describeLayouts (*instance));

        juce::Array<juce::var> impulses;

        for (auto rate : { 44100.0, 48000.0, 96000.0 })
            for (auto bypassed : { false, true })
                impulses.add (impulseDelay (*instance, rate, bypassed));

        report->setProperty ("impulses", impulses);

        if (auto* bypass = instance->getBypassParameter())
            report->setProperty ("bypassName", bypass->getName (64));

        if (auto* listenB = instance->getParameters()[0])
        {
            auto* o = new juce::DynamicObject();
            o->setProperty ("name", listenB->getName (64));
            o->setProperty ("textOff", listenB->getText (0.0f, 64));
            o->setProperty ("textOn", listenB->getText (1.0f, 64));
            o->setProperty ("default", listenB->getDefaultValue());
            report->setProperty ("listenB", o);
        }

        report->setProperty ("latencySettings", latencyFollowsSettings (*instance));

        if (auto i = args.indexOf ("--reference"); i >= 0)
        {
            if (auto listener = format.createInstanceFromDescription (*types[0], 48000.0, 512, error))
                report->setProperty ("automation", listenBAutomation (*listener, args[i + 1]));
        }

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

        // Every key off its default: A takes it, B takes A's state, and both must hand back the
        // same values key by key.
        juce::StringArray offA, offB;
        auto third = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);

        if (third != nullptr && second != nullptr)
        {
            const auto given = stateOffDefaults();
            setComponentState (*second, given);
            const auto fromA = componentState (*second);
            setComponentState (*third, fromA);
            const auto fromB = componentState (*third);
            offA = differingKeys (treeOf (given), treeOf (fromA));
            offB = differingKeys (treeOf (fromA), treeOf (fromB));
        }

        third = nullptr;

        auto* state = new juce::DynamicObject();
        state->setProperty ("offDefaultsLostByA", offA.joinIntoString (","));
        state->setProperty ("offDefaultsLostByB", offB.joinIntoString (","));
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
