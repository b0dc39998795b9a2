// The app with self-test entries of the test's own: each writes what it was given into the output
// folder and passes when its source file (or, for the robustness test, its name) is "pass".

#include "app/ZizivediApplication.h"

namespace
{
using zizivedi::app::SelfCheckEntries;

bool record (const juce::File& folder, const juce::String& line)
{
    if (folder != juce::File())
        folder.getChildFile ("probe.txt").replaceWithText (line);

    return true;
}

SelfCheckEntries probeEntries()
{
    SelfCheckEntries entries;
    entries.captureTest = [] (const juce::File& source, const juce::File& folder, bool audible)
    {
        record (folder, "capture|" + source.getFullPathName() + "|" + (audible ? "audible" : "quiet"));
        return source.getFileName() == "pass";
    };
    entries.captureTrimTest = [] (const juce::File& source, const juce::File& folder)
    {
        record (folder, "trim|" + source.getFullPathName());
        return source.getFileName() == "pass";
    };
    entries.robustTest = [] (const juce::String& name, const juce::File& source, const juce::File& folder)
    {
        record (folder, "robust|" + name + "|" + source.getFullPathName());
        return name == "pass";
    };
    return entries;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return new zizivedi::app::ZizivediApplication (probeEntries()); };
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
