#include "library/Settings.h"

#include "library/JsonText.h"
#include "library/Library.h"
#include "library/platform/FileSafety.h"
#include "library/platform/Trash.h"
#include "library/platform/UserFolders.h"

#include <cmath>
#include <optional>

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

constexpr size_t maxFileBytes = (size_t) 16 << 20; // far beyond any settings file
constexpr int saveLockWaitMs = 2000;

/** A folder setting: a non-empty absolute path (a leading "~" is the home folder). Anything else
    leaves the default, so a relative path never resolves against whatever folder a host runs in. */
void readFolder (const juce::DynamicObject& object, const juce::Identifier& key, juce::File& folder)
{
    if (! object.hasProperty (key))
        return;

    const auto path = joinSurrogatePairs (object.getProperty (key).toString());

    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
        folder = juce::File (path);
}

void readBool (const juce::DynamicObject& object, const juce::Identifier& key, bool& value)
{
    if (object.hasProperty (key))
        value = (bool) object.getProperty (key);
}

/** A value as a number the way var converts it. Text reading as NaN ("nan") holds no usable
    number and gives 0, like any other text without a number; a value that is not finite (1e999
    reads as infinity) counts as missing. */
std::optional<double> numberOf (const juce::var& value)
{
    const auto number = (double) value;

    if (std::isnan (number) && value.isString())
        return 0.0;

    if (! std::isfinite (number))
        return std::nullopt;

    return number;
}

template <typename Number>
void readNumber (const juce::DynamicObject& object, const juce::Identifier& key, Number& value)
{
    if (object.hasProperty (key))
        if (const auto number = numberOf (object.getProperty (key)))
            value = (Number) *number;
}

template <typename Number>
void readClamped (const juce::DynamicObject& object, const juce::Identifier& key, Number& value, Number lowest, Number highest)
{
    if (object.hasProperty (key))
        if (const auto number = numberOf (object.getProperty (key)))
            value = juce::jlimit (lowest, highest, (Number) *number);
}

std::vector<StreamingTarget> readTargets (const juce::Array<juce::var>& array)
{
    std::vector<StreamingTarget> targets;
    targets.reserve ((size_t) array.size());

    for (const auto& element : array)
        targets.push_back ({ joinSurrogatePairs (element[nameKey].toString()), numberOf (element[loudnessKey]).value_or (0.0),
                             numberOf (element[truePeakKey]).value_or (0.0) });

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

/** What the settings file holds, as far as a load or a save needs to know. */
struct FileContent
{
    enum class State
    {
        missing,
        parsed,  ///< a JSON object, in parsed
        blank,   ///< a regular file holding nothing but white space
        damaged, ///< a regular file that does not parse as a JSON object (or is too large)
        notAFile ///< a folder, pipe or device in the file's place
    };

    State state = State::missing;
    juce::var parsed;
};

/** The file read to its end through one descriptor (never cut by a replacement that happens
    during the read), decoded as UTF-8 with a leading byte-order mark skipped. */
FileContent readFile (const juce::File& file)
{
    using State = FileContent::State;
    juce::MemoryBlock data;

    switch (FileSafety::readRegularFile (file, maxFileBytes, data))
    {
        case FileSafety::ReadResult::ok:
            break;

        case FileSafety::ReadResult::tooLarge:
            return { State::damaged, {} };

        case FileSafety::ReadResult::notRegular:
            return { State::notAFile, {} };

        case FileSafety::ReadResult::cannotOpen:
            return { file.existsAsFile() ? State::damaged : State::missing, {} };
    }

    const auto* bytes = static_cast<const char*> (data.getData());
    auto size = data.getSize();
    constexpr char byteOrderMark[] = "\xef\xbb\xbf";

    if (size >= 3 && std::memcmp (bytes, byteOrderMark, 3) == 0)
        bytes += 3, size -= 3;

    // A zero byte would end the text early: whatever follows it is no settings text.
    if (std::memchr (bytes, 0, size) != nullptr)
        return { State::damaged, {} };

    const auto text = textFromUtf8 (bytes, size);
    auto parsed = parseJson (text);

    if (parsed.getDynamicObject() != nullptr)
        return { State::parsed, parsed };

    return { text.trim().isEmpty() ? State::blank : State::damaged, {} };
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
        { "Spotify", -14.0, -1.0 },      { "Apple Music", -16.0, -1.0 }, { "YouTube", -14.0, -1.0 },
        { "Amazon Music", -14.0, -2.0 }, { "Tidal", -14.0, -1.0 },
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

        if (target.getParentDirectory().createDirectory()
            && FileSafety::readRegularFile (legacy, maxFileBytes, content) == FileSafety::ReadResult::ok)
            FileSafety::replaceWithData (target, content.getData(), content.getSize());
    }

    return target;
}

Settings Settings::loadFrom (const juce::File& source)
{
    return fromDocument (readFile (source).parsed);
}

std::optional<Settings> Settings::readFrom (const juce::File& source, juce::String* problem)
{
    using State = FileContent::State;
    const auto content = readFile (source);
    const char* why = nullptr;

    switch (content.state)
    {
        case State::missing:
        case State::parsed:
            return fromDocument (content.parsed);

        case State::blank:
            why = "it is empty";
            break;

        case State::damaged:
            why = "it is unreadable, too large or not valid JSON";
            break;

        case State::notAFile:
            why = "it is not a regular file";
            break;
    }

    if (problem != nullptr)
        *problem = why;

    return std::nullopt;
}

Settings Settings::fromDocument (const juce::var& parsed)
{
    Settings settings;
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

    // A copy of its own, so that changing it in place leaves the document as it was read.
    const auto displayDefaults = object->getProperty (displayDefaultsKey);

    if (displayDefaults.getDynamicObject() != nullptr)
        settings.displayDefaults = displayDefaults.clone();

    if (const auto* targets = object->getProperty (streamingTargetsKey).getArray())
        settings.streamingTargets = readTargets (*targets);

    settings.document = parsed;
    return settings;
}

Settings Settings::load()
{
    return loadFrom (file());
}

void Settings::takeChanges (const Settings& changed, const Settings& base)
{
    const auto take = [&] (auto member)
    {
        if (! (changed.*member == base.*member))
            this->*member = changed.*member;
    };

    take (&Settings::libraryFolder);
    take (&Settings::keepCapturedAudio);
    take (&Settings::capturesFolder);
    take (&Settings::captureTrimThreshold);
    take (&Settings::streamingReminder);
    take (&Settings::protectionLimitDb);
    take (&Settings::protectionArmedByDefault);
    take (&Settings::protectionLookahead);
    take (&Settings::lookaheadMs);
    take (&Settings::streamingTargets);
    take (&Settings::rmsAes17);
    take (&Settings::vuCalibrationDb);
    take (&Settings::uiScale);

    if (juce::JSON::toString (changed.displayDefaults, true) != juce::JSON::toString (base.displayDefaults, true))
        displayDefaults = changed.displayDefaults;
}

juce::String Settings::toJsonText() const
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

    return juce::JSON::toString (juce::var (object.release()), false, 15).replace ("\r\n", "\n").replace ("\n", "\r\n");
}

bool Settings::write (const juce::File& target, const Settings& base, Settings& written) const
{
    const auto folder = target.getParentDirectory();

    if (! folder.createDirectory())
        return false;

    // One saver at a time in every process, so two saves of different keys both land.
    const FileSafety::FolderLock lock (folder, saveLockWaitMs);
    FileSafety::removeStaleTemporaries (folder);

    auto merged = *this;
    const auto current = readFile (target);

    if (current.state == FileContent::State::parsed)
    {
        // What this value changed since its document was read (the defaults, when it read
        // none) goes over the file as it is now; every other field, and every key someone else
        // saved meanwhile, stays as it is.
        merged = fromDocument (current.parsed);
        merged.takeChanges (*this, base);
    }
    else if (current.state == FileContent::State::damaged)
    {
        // Perhaps a typo in a hand-edited file: it goes where the user can get it back.
        if (! Trash::moveToTrash (target))
            return false;
    }

    const auto text = merged.toJsonText();

    if (! FileSafety::replaceWithData (target, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return false;

    written = std::move (merged);
    written.document = parseJson (text);
    return true;
}

bool Settings::saveTo (const juce::File& target) const
{
    Settings written;
    return write (target, fromDocument (document), written);
}

bool Settings::saveTo (const juce::File& target)
{
    Settings written;

    if (! write (target, fromDocument (document), written))
        return false;

    *this = std::move (written);
    return true;
}

bool Settings::saveChangesTo (const juce::File& target, const Settings& base, Settings& written) const
{
    return write (target, base, written);
}

bool Settings::save() const
{
    return saveTo (file());
}

bool Settings::save()
{
    return saveTo (file());
}

} // namespace zizivedi
