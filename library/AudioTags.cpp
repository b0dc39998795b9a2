#include "library/AudioTags.h"

#include <taglib/aifffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tiostream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <map>
#include <memory>

namespace zizivedi
{
namespace
{
constexpr juce::int64 maxTextChunkBytes = 65536; // an AIFF NAME or AUTH chunk longer than this is ignored

/** A read-only TagLib stream over a juce::InputStream, positions counted from its start. A
    request for more bytes than remain allocates only what remains, so a damaged size field
    cannot ask for gigabytes. */
class TagLibInputStream final : public TagLib::IOStream
{
public:
    explicit TagLibInputStream (juce::InputStream& in)
        : stream (in)
    {
    }

    TagLib::FileName name() const override { return ""; }

    TagLib::ByteVector readBlock (unsigned long length) override
    {
        const auto total = stream.getTotalLength();
        const auto remaining = total >= 0 ? std::max<juce::int64> (0, total - stream.getPosition()) : (juce::int64) length;
        const auto bytes = (unsigned int) std::min<juce::int64> ({ (juce::int64) length, remaining, std::numeric_limits<int>::max() });
        TagLib::ByteVector block (bytes, 0);
        const auto got = bytes > 0 ? stream.read (block.data(), (int) bytes) : 0;
        block.resize ((unsigned int) std::max (0, got));
        return block;
    }

    void writeBlock (const TagLib::ByteVector&) override {}
    void insert (const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock (unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }

    void seek (long offset, Position from) override
    {
        juce::int64 target = offset;

        if (from == Current)
            target += stream.getPosition();
        else if (from == End)
            target += stream.getTotalLength();

        stream.setPosition (std::max<juce::int64> (0, target));
    }

    long tell() const override { return (long) stream.getPosition(); }
    long length() override { return (long) std::max<juce::int64> (0, stream.getTotalLength()); }
    void truncate (long) override {}

private:
    juce::InputStream& stream;
};

/** TagLib reports damaged tags on stderr; a damaged tag is an expected input here. */
class SilentDebugListener final : public TagLib::DebugListener
{
public:
    void printMessage (const TagLib::String&) override {}
};

void silenceTagLib()
{
    static SilentDebugListener listener;
    static const bool set = (TagLib::setDebugListener (&listener), true);
    juce::ignoreUnused (set);
}

juce::String toJuce (const TagLib::String& text)
{
    return juce::String::fromUTF8 (text.toCString (true));
}

/** True when the stream starts with an MP4 "ftyp" box; it is left at its start. */
bool startsMp4 (TagLib::IOStream& io)
{
    io.seek (0);
    const auto head = io.readBlock (8);
    io.seek (0);
    return head.size() == 8 && head.mid (4, 4) == "ftyp";
}

/** The file type that reads the tags of a format, or none. */
std::unique_ptr<TagLib::File> tagFileFor (TagLib::IOStream& io, const juce::String& formatName)
{
    auto* frames = TagLib::ID3v2::FrameFactory::instance();

    if (formatName == "MP3 file")
        return std::make_unique<TagLib::MPEG::File> (&io, frames, false);
    // MP4 items; an ADTS stream can carry ID3v2, ID3v1 and APE tags as MP3 does.
    if (formatName == "AAC file" || formatName == "ALAC file")
        return startsMp4 (io) ? std::unique_ptr<TagLib::File> (std::make_unique<TagLib::MP4::File> (&io, false))
                              : std::unique_ptr<TagLib::File> (std::make_unique<TagLib::MPEG::File> (&io, frames, false));
    if (formatName == "FLAC file")
        return std::make_unique<TagLib::FLAC::File> (&io, frames, false);
    if (formatName == "Ogg-Vorbis file")
        return std::make_unique<TagLib::Ogg::Vorbis::File> (&io, false);
    if (formatName == "WAV file")
        return std::make_unique<TagLib::RIFF::WAV::File> (&io, false);
    if (formatName == "AIFF file")
        return std::make_unique<TagLib::RIFF::AIFF::File> (&io, false);

    return {};
}

/** The NAME and AUTH text chunks at the top level of an AIFF or AIFF-C file. */
void addAiffTextChunks (juce::InputStream& stream, std::map<juce::String, juce::String>& pairs)
{
    const auto total = stream.getTotalLength();

    if (! stream.setPosition (12))
        return;

    while (stream.getPosition() + 8 <= total)
    {
        char id[4] = {};

        if (stream.read (id, 4) != 4)
            return;

        const auto size = (juce::int64) (juce::uint32) stream.readIntBigEndian();
        const auto body = stream.getPosition();
        const juce::String chunk (id, 4);
        const auto key = chunk == "NAME" ? "TITLE" : chunk == "AUTH" ? "ARTIST" : nullptr;

        if (key != nullptr && size <= maxTextChunkBytes && body + size <= total && pairs.count (key) == 0)
        {
            juce::MemoryBlock text;
            stream.readIntoMemoryBlock (text, (ssize_t) size);
            const auto* bytes = (const char*) text.getData();
            const auto length = (int) (std::find (bytes, bytes + text.getSize(), '\0') - bytes); // up to a terminator, if any
            // 8-bit text: ASCII in practice, UTF-8 when it is valid, else Latin-1.
            auto value = juce::String::fromUTF8 (bytes, length);

            if (! juce::CharPointer_UTF8::isValidString (bytes, length))
            {
                value.clear();

                for (int i = 0; i < length; ++i)
                    value += juce::String::charToString ((juce::juce_wchar) (unsigned char) bytes[i]);
            }

            if (value.isNotEmpty())
                pairs[key] = value;
        }

        if (! stream.setPosition (body + size + (size & 1)))
            return;
    }
}
} // namespace

juce::StringPairArray readAudioTags (juce::InputStream& stream, const juce::String& formatName)
{
    silenceTagLib();
    const auto start = stream.getPosition();
    std::map<juce::String, juce::String> pairs;

    {
        // TagLib's readers start where the stream stands.
        stream.setPosition (0);
        TagLibInputStream io (stream);

        if (auto file = tagFileFor (io, formatName); file != nullptr && file->isValid())
        {
            const auto properties = file->properties();

            for (const auto& [key, values] : properties)
                if (! key.isEmpty() && ! values.isEmpty())
                    pairs[toJuce (key).toUpperCase()] = toJuce (values.toString (", "));
        }
    }

    if (formatName == "AIFF file")
        addAiffTextChunks (stream, pairs);

    stream.setPosition (start);

    juce::StringPairArray result;

    for (const auto* first : { "TITLE", "ARTIST" })
        if (const auto it = pairs.find (first); it != pairs.end())
            result.set (it->first, it->second);

    for (const auto& [key, value] : pairs)
        if (! result.containsKey (key))
            result.set (key, value);

    return result;
}

} // namespace zizivedi
