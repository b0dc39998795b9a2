#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi
{

/** The tags of an audio stream read with TagLib, as metadata pairs under TagLib's property names
    in capitals ("TITLE", "ARTIST", "ALBUM" ...): ID3v2, ID3v1 and APE tags of MP3; Vorbis
    comments of FLAC and Ogg Vorbis; RIFF INFO and ID3v2 chunks of WAV; the ID3v2 chunk of AIFF,
    and its NAME and AUTH text chunks as TITLE and ARTIST when that holds none; the items of MP4
    files, and ID3v2, ID3v1 and APE tags of ADTS streams.

    TITLE comes first and ARTIST second, the other keys follow in alphabetical order; several
    values of one key are joined by ", ". The format is named as JUCE's readers name theirs
    ("WAV file", "AIFF file", "FLAC file", "Ogg-Vorbis file", "MP3 file"), or as AacReader names
    its ("AAC file", "ALAC file"); another name, or tags
    too damaged to read, give no pairs. The stream is read from its start and left at the
    position it had. [any thread] */
juce::StringPairArray readAudioTags (juce::InputStream& stream, const juce::String& formatName);

} // namespace zizivedi
