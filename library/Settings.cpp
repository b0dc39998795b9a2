#include "library/Settings.h"

#include "library/Library.h"
#include "library/platform/UserFolders.h"

#include <cmath>

namespace zizivedi
{

namespace
{
const juce::String settingsFileName ("settings.json");
const juce::Identifier libraryFolderKey ("libraryFolder");
const juce::Identifier keepCapturedAudioKey ("keepCapturedAudio");
const juce::Identifier capturesFolderKey ("capturesFolder");
const juce::Identifier captureTrimThresholdKey ("captureTrimThreshold");
const juce::Identifier streamingReminderKey ("streamingReminder");
const juce::Identifier protectionLimitDbKey ("protectionLimitDb");
const juce::Identifier protectionArmedByDefaultKey ("protectionArmedByDefault");
const juce::Identifier protectionLookaheadKey ("protectionLookahead");
const juce::Identifier lookaheadMsKey ("lookaheadMs");
const juce::Identifier streamingTargetsKey ("streamingTargets");
const juce::Identifier rmsAes17Key ("rmsAes17");
const juce::Identifier vuCalibrationDbKey ("vuCalibrationDb");
const juce::Identifier uiScaleKey ("uiScale");
const juce::Identifier displayDefaultsKey ("displayDefaults");
const juce::Identifier nameKey ("name");
const juce::Identifier loudnessKey ("loudness");
const juce::Identifier truePeakKey ("truePeak");

/** A folder setting: a non-empty absolute path (a leading "~" is the home folder). Anything else
    leaves the default, so a relative path never resolves against whatever folder a host runs in. */
void readFolder (const juce::DynamicObject& object, const juce::Identifier& key, juce::File& folder)
{
    if (! object.hasProperty (key))
        return;

    const auto path = object.getProperty (key).toString();

    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
        folder = juce::File (path);
}

void readBool (const juce::DynamicObject& object, const juce::Identifier& key, bool& value)
{
    if (object.hasProperty (key))
        value = (bool) object.getProperty (key);
}

/** A value as a number the way var converts it, except that text reading as NaN ("nan") holds
    no usable number and gives 0, like any other text without a number. */
double numberOf (const juce::var& value)
{
    const auto number = (double) value;
    return std::isnan (number) ? 0.0 : number;
}

template <typename Number>
void readNumber (const juce::DynamicObject& object, const juce::Identifier& key, Number& value)
{
    if (object.hasProperty (key))
        value = (Number) numberOf (object.getProperty (key));
}

template <typename Number>
void readClamped (const juce::DynamicObject& object, const juce::Identifier& key, Number& value,
                  Number lowest, Number highest)
{
    if (object.hasProperty (key))
        value = juce::jlimit (lowest, highest, (Number) numberOf (object.getProperty (key)));
}

std::vector<StreamingTarget> readTargets (const juce::Array<juce::var>& array)
{
    std::vector<StreamingTarget> targets;
    targets.reserve ((size_t) array.size());

    for (const auto& element : array)
        targets.push_back ({ element[nameKey].toString(), (double) element[loudnessKey], (double) element[truePeakKey] });

    return targets;
}

juce::var targetsToJson (const std::vector<StreamingTarget>& targets)
{
    juce::Array<juce::var> array;

    for (const auto& target : targets)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty (nameKey, target.name);
        object->setProperty (loudnessKey, target.loudness);
        object->setProperty (truePeakKey, target.truePeak);
        array.add (juce::var (object.release()));
    }

    return array;
}

/** Writes text through a temporary file beside the target that then replaces it. */
bool replaceWithText (const juce::File& target, const juce::String& text)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.writeText (text, false, false, "\r\n"))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

Settings::Settings()
    : libraryFolder (Library::defaultRoot())
    , capturesFolder (UserFolders::music().getChildFile ("Zizivedi Captures"))
    , streamingTargets (defaultStreamingTargets())
{
}

std::vector<StreamingTarget> Settings::defaultStreamingTargets()
{
    return {
        { "Spotify", -14.0, -1.0 },
        { "Apple Music", -16.0, -1.0 },
        { "YouTube", -14.0, -1.0 },
        { "Amazon Music", -14.0, -2.0 },
        { "Tidal", -14.0, -1.0 },
    };
}

juce::File Settings::file()
{
    const auto target = UserFolders::settingsFolder().getChildFile (settingsFileName);
    const auto legacy = UserFolders::legacySettingsFolder().getChildFile (settingsFileName);

    if (! target.existsAsFile() && legacy.existsAsFile())
    {
        // A copy, written whole: an interrupted copy must not look like a settings file.
        juce::MemoryBlock content;

        if (target.getParentDirectory().createDirectory() && legacy.loadFileAsData (content))
        {
            juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

            if (temporary.getFile().replaceWithData (content.getData(), content.getSize()))
                temporary.overwriteTargetFileWithTemporary();
        }
    }

    return target;
}

Settings Settings::loadFrom (const juce::File& source)
{
    Settings settings;
    const auto parsed = juce::JSON::parse (source.loadFileAsString());
    const auto* object = parsed.getDynamicObject();

    if (object == nullptr)
        return settings;

    readFolder (*object, libraryFolderKey, settings.libraryFolder);
    readBool (*object, keepCapturedAudioKey, settings.keepCapturedAudio);
    readFolder (*object, capturesFolderKey, settings.capturesFolder);
    readNumber (*object, captureTrimThresholdKey, settings.captureTrimThreshold);
    readBool (*object, streamingReminderKey, settings.streamingReminder);
    readClamped (*object, protectionLimitDbKey, settings.protectionLimitDb, minProtectionLimitDb, maxProtectionLimitDb);
    readBool (*object, protectionArmedByDefaultKey, settings.protectionArmedByDefault);
    readBool (*object, protectionLookaheadKey, settings.protectionLookahead);
    readClamped (*object, lookaheadMsKey, settings.lookaheadMs, minLookaheadMs, maxLookaheadMs);
    readBool (*object, rmsAes17Key, settings.rmsAes17);
    readNumber (*object, vuCalibrationDbKey, settings.vuCalibrationDb);
    readClamped (*object, uiScaleKey, settings.uiScale, minUiScale, maxUiScale);

    const auto displayDefaults = object->getProperty (displayDefaultsKey);

    if (displayDefaults.getDynamicObject() != nullptr)
        settings.displayDefaults = displayDefaults;

    if (const auto* targets = object->getProperty (streamingTargetsKey).getArray())
        settings.streamingTargets = readTargets (*targets);

    settings.document = parsed;
    return settings;
}

Settings Settings::load() { return loadFrom (file()); }

bool Settings::saveTo (const juce::File& target) const
{
    auto object = std::make_unique<juce::DynamicObject>();

    // The file's own keys first, in its order; known keys are replaced in place below.
    if (auto* previous = document.getDynamicObject())
        for (const auto& property : previous->getProperties())
            object->setProperty (property.name, property.value);

    object->setProperty (libraryFolderKey, libraryFolder.getFullPathName());
    object->setProperty (keepCapturedAudioKey, keepCapturedAudio);
    object->setProperty (capturesFolderKey, capturesFolder.getFullPathName());
    object->setProperty (captureTrimThresholdKey, captureTrimThreshold);
    object->setProperty (streamingReminderKey, streamingReminder);
    object->setProperty (protectionLimitDbKey, (double) protectionLimitDb);
    object->setProperty (protectionArmedByDefaultKey, protectionArmedByDefault);
    object->setProperty (protectionLookaheadKey, protectionLookahead);
    object->setProperty (lookaheadMsKey, lookaheadMs);
    object->setProperty (rmsAes17Key, rmsAes17);
    object->setProperty (vuCalibrationDbKey, (double) vuCalibrationDb);
    object->setProperty (uiScaleKey, (double) uiScale);

    if (displayDefaults.getDynamicObject() != nullptr)
        object->setProperty (displayDefaultsKey, displayDefaults);

    object->setProperty (streamingTargetsKey, targetsToJson (streamingTargets));

    if (! target.getParentDirectory().createDirectory())
        return false;

    const auto text = juce::JSON::toString (juce::var (object.release()), false, 15);
    return replaceWithText (target, text);
}

bool Settings::save() const { return saveTo (file()); }

} // namespace zizivedi
