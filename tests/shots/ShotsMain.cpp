// zizivedi-shots OUTPUT_FOLDER [SCENE...]
//
// Draws the named scenes (all when none is named) into images, never onto the screen, and writes
// each at pixel scales 1 and 2 as OUTPUT_FOLDER/<scene>@1x.png and <scene>@2x.png. Exit code 0
// when every picture was written. Alert windows need an X display even off screen: run it under
// xvfb-run where there is none.

#include "shots/Scenes.h"
#include "support/ComponentImage.h"
#include "ui/common/ZizivediLookAndFeel.h"

#include <iostream>

namespace zizivedi::shots
{

/** An application object, so that JUCE installs its X error handlers before any window exists. */
class ShotsApplication : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "zizivedi-shots"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override {}
    void resumed() override {}
    void systemRequestedQuit() override { quit(); }
    void unhandledException (const std::exception*, const juce::String&, int) override {}
    void shutdown() override {}

    void initialise (const juce::String&) override
    {
        setApplicationReturnValue (run (getCommandLineParameterArray()));
        quit();
    }

private:
    static int run (const juce::StringArray& args)
    {
        if (args.isEmpty())
        {
            std::cerr << "Usage: zizivedi-shots OUTPUT_FOLDER [SCENE...]\n";
            return 2;
        }

        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);

        if (! folder.createDirectory())
        {
            std::cerr << "Cannot create the folder " << folder.getFullPathName() << "\n";
            return 1;
        }

        juce::StringArray wanted (args);
        wanted.remove (0);

        for (const auto& name : wanted)
        {
            const auto known = std::any_of (scenes().begin(), scenes().end(), [&name] (const Scene& scene) { return name == scene.name; });
            if (! known)
            {
                std::cerr << "No scene named \"" << name << "\"\n";
                return 2;
            }
        }

        ZizivediLookAndFeel look;
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        int failures = 0;

        for (const auto& scene : scenes())
        {
            if (! wanted.isEmpty() && ! wanted.contains (scene.name))
                continue;

            auto component = scene.make();

            for (const auto scale : { 1, 2 })
            {
                const auto file = folder.getChildFile (juce::String (scene.name) + "@" + juce::String (scale) + "x.png");

                if (test::writeComponentPng (*component, (float) scale, file))
                {
                    std::cout << file.getFullPathName() << "\n";
                }
                else
                {
                    std::cerr << "Cannot write " << file.getFullPathName() << "\n";
                    ++failures;
                }
            }
        }

        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        return failures == 0 ? 0 : 1;
    }
};

} // namespace zizivedi::shots

int main (int argc, char* argv[])
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::cerr << "zizivedi-shots needs an X display (DISPLAY is not set); run it under xvfb-run.\n";
        return 2;
    }

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new zizivedi::shots::ShotsApplication(); };
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
