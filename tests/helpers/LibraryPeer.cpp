// Stands in for the other program (or a file manager) that shares the settings file and the
// library folder with a running service: each command changes the files the way that program
// would and exits.
//
//   zizivedi-library-peer settings-set <settings.json> <key> <json value>
//   zizivedi-library-peer settings-delete <settings.json>
//   zizivedi-library-peer curve-write <file.zarudor> <id> <name>
//   zizivedi-library-peer delete <file>
//   zizivedi-library-peer settings-churn <settings.json> uiScale|vuCalibrationDb <milliseconds>
//   zizivedi-library-peer curve-churn <file.zarudor> <milliseconds>
//   zizivedi-library-peer service-scale <settings.json> <scale> [<go file>]
//   zizivedi-library-peer service-tilt <settings.json> <tilt> [<go file>]
//   zizivedi-library-peer service-option <settings.json> <captureTrimThreshold> <streamingReminder 0|1> [<go file>]
//
// The service commands save through a library service of their own, as the programs do: the
// plug-in's window stores its scale through applySettings, the app's tilt control stores the
// display defaults through setDisplayDefaults and their flush, and the app's settings sheet
// stores its options through applySettings. With a go file the service is made (so it reads the
// settings) first; the peer then writes "<go file>.ready" and saves only once the go file exists,
// without a poll in between: a save begun from settings read before someone else's change.
//
// The two churn commands save again and again for the given time, as a program whose user keeps
// changing one setting, or one that keeps rewriting a reference; settings-churn prints the value
// it saved last. Both fail when any save fails.
//
// Exit code 0 on success, 1 on failure, 2 on a usage error.

#include "library/CompareState.h"
#include "library/CurveFile.h"
#include "library/LibraryService.h"
#include "library/Settings.h"

#include <juce_events/juce_events.h>

#include <juce_core/juce_core.h>

#include <functional>
#include <iostream>

namespace
{

using zizivedi::CurveFile;
using zizivedi::ReferenceCurve;

/** Sets one key of the JSON object in the file (a new object when the file holds none) and
    replaces the file whole through a temporary file, as the other program saves. */
bool setSetting (const juce::File& file, const juce::String& key, const juce::String& valueJson)
{
    auto document = juce::JSON::parse (file.loadFileAsString());

    if (! document.isObject())
        document = juce::var (new juce::DynamicObject());

    const auto value = juce::JSON::fromString (valueJson); // any JSON value, not only objects

    if (value.isVoid())
        return false;

    document.getDynamicObject()->setProperty (key, value);

    if (! file.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temp (file);

    if (! temp.getFile().replaceWithText (juce::JSON::toString (document), false, false, "\r\n"))
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

/** A small but complete curve: five quiet windows with flat spectra. */
ReferenceCurve makeCurve (const juce::String& id, const juce::String& name)
{
    ReferenceCurve curve;
    curve.id = id;
    curve.name = name;
    curve.colour = "#34C6A0";
    curve.sourcePath = "/music/" + name + ".wav";
    curve.durationSeconds = 8.0;
    curve.sampleRate = 48000.0;
    curve.channels = 2;
    curve.analysisVersion = 2;
    curve.created = "2024-05-01T10:00:00.000+02:00";
    curve.integrated = -14.0;

    for (int i = 0; i < 5; ++i)
    {
        curve.windowLoudness.push_back (-14.0f);
        curve.windowBins.push_back ({});
    }

    curve.rebuildCurves (curve.absoluteGate, curve.relativeGate);
    return curve;
}

/** Saves one field of the settings over and over through one Settings value loaded once, as the
    library service holds its copy, each time with the next of a cycle of values. */
int churnSettings (const juce::File& file, const juce::String& field, int milliseconds)
{
    auto settings = zizivedi::Settings::loadFrom (file);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    double last = 0.0;

    for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
    {
        if (field == "uiScale")
            settings.uiScale = (float) (last = 0.75 + 0.05 * (i % 26));
        else if (field == "vuCalibrationDb")
            settings.vuCalibrationDb = (float) (last = -30.0 + (i % 21));
        else
            return 2;

        if (! settings.saveTo (file))
            return 1;
    }

    std::cout << last << std::endl;
    return 0;
}

/** Rewrites a large curve file over and over. */
int churnCurve (const juce::File& file, int milliseconds)
{
    auto curve = makeCurve ("churn", "Churn");
    curve.windowLoudness.assign (3600, -14.0f);
    curve.windowBins.assign (3600, {});

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! CurveFile::save (curve, file))
            return 1;

    return 0;
}

/** Makes a service, waits for the go file when there is one, then saves through it. */
int saveThroughService (const juce::File& settingsFile, const juce::String& goPath,
                        const std::function<void (zizivedi::LibraryService&)>& save)
{
    const juce::ScopedJuceInitialiser_GUI messages;

    if (zizivedi::Settings::file() != settingsFile)
    {
        std::cerr << "the service's settings file is " << zizivedi::Settings::file().getFullPathName() << "\n";
        return 2;
    }

    {
        zizivedi::LibraryService service;
        service.stopTimer(); // no poll: the save starts from what the service read when it was made

        if (goPath.isNotEmpty())
        {
            const juce::File go (goPath);

            if (! go.getSiblingFile (go.getFileName() + ".ready").replaceWithText ("1"))
                return 1;

            const auto end = juce::Time::getMillisecondCounter() + 20000;

            while (! go.exists())
            {
                if (juce::Time::getMillisecondCounter() > end)
                    return 1;

                juce::Thread::sleep (5);
            }
        }

        save (service);
        service.flushDisplayDefaults();
    }

    return 0;
}

int run (const juce::StringArray& args)
{
    const auto command = args[0];

    if (command == "settings-set" && args.size() == 4)
        return setSetting (juce::File (args[1]), args[2], args[3]) ? 0 : 1;

    if (command == "settings-delete" && args.size() == 2)
        return juce::File (args[1]).deleteFile() ? 0 : 1;

    if (command == "curve-write" && args.size() == 4)
    {
        const juce::File file (args[1]);
        file.getParentDirectory().createDirectory();
        return CurveFile::save (makeCurve (args[2], args[3]), file) ? 0 : 1;
    }

    if (command == "delete" && args.size() == 2)
        return juce::File (args[1]).deleteFile() ? 0 : 1;

    if (command == "settings-churn" && args.size() == 4)
        return churnSettings (juce::File (args[1]), args[2], args[3].getIntValue());

    if (command == "curve-churn" && args.size() == 3)
        return churnCurve (juce::File (args[1]), args[2].getIntValue());

    if (command == "service-scale" && (args.size() == 3 || args.size() == 4))
        return saveThroughService (juce::File (args[1]), args[3],
                                   [scale = (float) args[2].getDoubleValue()] (zizivedi::LibraryService& service)
                                   {
                                       auto settings = service.getSettings();
                                       settings.uiScale = scale;
                                       service.applySettings (settings);
                                   });

    if (command == "service-tilt" && (args.size() == 3 || args.size() == 4))
        return saveThroughService (juce::File (args[1]), args[3],
                                   [tilt = args[2].getDoubleValue()] (zizivedi::LibraryService& service)
                                   {
                                       using View = zizivedi::View;
                                       const auto stored = service.getSettings().displayDefaults;
                                       auto view = View::viewFromJson ({}, stored);
                                       view.tilt = tilt;
                                       service.setDisplayDefaults (View::viewToJson (view, stored));
                                   });

    if (command == "service-option" && (args.size() == 4 || args.size() == 5))
        return saveThroughService (juce::File (args[1]), args[4],
                                   [threshold = args[2].getDoubleValue(), reminder = args[3] == "1"] (zizivedi::LibraryService& service)
                                   {
                                       auto settings = service.getSettings();
                                       settings.captureTrimThreshold = threshold;
                                       settings.streamingReminder = reminder;
                                       service.applySettings (settings);
                                   });

    std::cerr << "usage: zizivedi-library-peer settings-set|settings-delete|curve-write|delete|settings-churn|curve-churn|"
                 "service-scale|service-tilt|service-option ...\n";
    return 2;
}

} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Every command names an absolute path first; juce::File takes nothing else.
    if (args.size() < 2 || ! juce::File::isAbsolutePath (args[1]))
    {
        std::cerr << "usage: zizivedi-library-peer settings-set|settings-delete|curve-write|delete|settings-churn|curve-churn <absolute "
                     "path> ...\n";
        return 2;
    }

    return run (args);
}
