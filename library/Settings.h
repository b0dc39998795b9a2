#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace zizivedi
{

/** One loudness target of a streaming service, offered by the meters. */
struct StreamingTarget
{
    juce::String name;
    double loudness = 0.0; ///< LUFS
    double truePeak = 0.0; ///< dBTP ceiling

    bool operator== (const StreamingTarget& other) const
    {
        return name == other.name && loudness == other.loudness && truePeak == other.truePeak;
    }
};

/** The preferences that the app and the plug-in share through "settings.json".

    A plain value: load it, copy it, change it, save it. Loading never fails (a missing or damaged
    file gives the defaults) and clamps out-of-range numbers; saving keeps every key of the file
    that this version does not know, in its place, and replaces the file whole, so a reader in
    another process sees either the old or the new text. [message thread] */
struct Settings
{
    Settings();

    juce::File libraryFolder; ///< root of the reference library
    bool keepCapturedAudio = false;
    juce::File capturesFolder;           ///< where kept capture audio goes
    double captureTrimThreshold = -60.0; ///< dBFS below which capture audio counts as silence
    bool streamingReminder = true;
    float protectionLimitDb = 0.0f; ///< dBFS, -6..+24
    bool protectionArmedByDefault = true;
    bool protectionLookahead = true;
    double lookaheadMs = 1.0; ///< 1..5
    std::vector<StreamingTarget> streamingTargets;
    bool rmsAes17 = true;           ///< add 3.0103 dB to RMS readings so a full-scale sine reads 0 dBFS
    float vuCalibrationDb = -18.0f; ///< dBFS that reads 0 VU
    float uiScale = 1.0f;           ///< plug-in window scale, 0.75..2
    juce::var displayDefaults;      ///< the default view of new plug-in instances (a JSON object), or void
    juce::var document;             ///< the whole file as last read (a JSON object), or void; keeps unknown keys

    static constexpr float minProtectionLimitDb = -6.0f, maxProtectionLimitDb = 24.0f;
    static constexpr double minLookaheadMs = 1.0, maxLookaheadMs = 5.0;
    static constexpr float minUiScale = 0.75f, maxUiScale = 2.0f;

    /** The five targets offered when the file names none: Spotify, Apple Music, YouTube,
        Amazon Music and Tidal. */
    static std::vector<StreamingTarget> defaultStreamingTargets();

    /** "settings.json" in the settings folder. When it does not exist yet and the older
        location holds one, that file is first copied there (the older file stays). */
    static juce::File file();

    /** The defaults with every valid key of the file applied. Never fails. Only a regular file is
        read, through one descriptor to its end, as UTF-8 (a bad byte spoils only its own
        character) and at most maxJsonDepth levels deep; a number that is not finite counts as
        missing. */
    static Settings loadFrom (const juce::File& source);

    /** loadFrom() for a file that may be damaged while the settings in use are good: a missing
        file gives the defaults, as there; a file that is there but cannot be used (no regular
        file, unreadable, larger than the limit, blank, or no JSON object) gives nothing, and
        problem (when not null) says why in a few words. */
    static std::optional<Settings> readFrom (const juce::File& source, juce::String* problem);

    /** The defaults with every valid key of a parsed document (a JSON object) applied; the
        defaults with a void document for anything else. */
    static Settings fromDocument (const juce::var& parsed);

    /** loadFrom (file()). */
    static Settings load();

    /** Writes the settings as multi-line JSON (UTF-8 without a byte-order mark, "\r\n" line ends)
        through a temporary file, flushed to the disk, that then replaces the target. Keys of the
        file come first, in their order; the known keys missing from it follow in a fixed order,
        "streamingTargets" last.

        Other processes save the same file: under a lock on its folder the file is read again,
        and only the fields that differ from what document held go over it, so keys and fields
        that someone else saved since document was read survive (two saves of one field: the
        last one wins). A value without a document (loaded when there was no file, or made from
        the defaults) counts as read from the defaults: over a file that exists it writes only
        the fields it holds other than the defaults. So change a copy of the settings as last loaded or saved: a field set back, in
        an older copy, to the value that copy was loaded with counts as unchanged. A file that
        does not parse goes to the trash before it is replaced. Our temporary files that a
        killed writer left in the folder are removed.

        False when the folder could not be created, a damaged file could not be trashed or the
        file not written or replaced; the old file is then left as it was.

        Saved through a non-const value, the value then holds what the file now holds (its own
        changes and everyone else's, document included), so that its next save compares with
        that; a const value stays as it was. */
    bool saveTo (const juce::File& target) const;
    bool saveTo (const juce::File& target);

    /** saveTo (file()). */
    bool save() const;
    bool save();

    /** Saves as saveTo() does, but takes over the file as it is now only the fields in which this
        value differs from base: the settings in use before this value was made from them, so
        that what the caller did not change (and what someone else saved since) stays, also when
        the caller set a field back. On success written holds what the file now holds. */
    bool saveChangesTo (const juce::File& target, const Settings& base, Settings& written) const;

private:
    bool write (const juce::File& target, const Settings& base, Settings& written) const;

    /** Takes every field in which changed differs from base. */
    void takeChanges (const Settings& changed, const Settings& base);

    juce::String toJsonText() const;
};

} // namespace zizivedi
