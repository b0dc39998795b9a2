#include "library/Mp4SampleTables.h"

#include <cstring>

namespace zizivedi
{

namespace
{
constexpr int maxDepth = 8;

struct Walk
{
    juce::InputStream& stream;
    juce::int64 fileLength = 0;

    bool readAt (juce::int64 position, void* data, int bytes)
    {
        return stream.setPosition (position) && stream.read (data, bytes) == bytes;
    }

    juce::uint32 be32 (const unsigned char* p) const { return (juce::uint32) juce::ByteOrder::bigEndianInt (p); }

    /** Bytes each entry of a counted table takes, 0 for a box that is not one; the count follows
        the version and flags at offset 4 of the payload (offset 8 for a size table). */
    static int entryBytes (const char* type, juce::uint32 versionAndFlags)
    {
        if (std::memcmp (type, "stco", 4) == 0 || std::memcmp (type, "stss", 4) == 0 || std::memcmp (type, "stps", 4) == 0)
            return 4;

        if (std::memcmp (type, "co64", 4) == 0 || std::memcmp (type, "stts", 4) == 0 || std::memcmp (type, "ctts", 4) == 0)
            return 8;

        if (std::memcmp (type, "stsc", 4) == 0)
            return 12;

        if (std::memcmp (type, "elst", 4) == 0)
            return (versionAndFlags >> 24) == 1 ? 20 : 12;

        return 0;
    }

    static bool isContainer (const char* type)
    {
        for (const auto* name : { "moov", "trak", "mdia", "minf", "stbl", "edts", "moof", "traf" })
            if (std::memcmp (type, name, 4) == 0)
                return true;

        return false;
    }

    /** Whether the table's count fits the payload of payloadBytes at position. */
    bool tableFits (const char* type, juce::int64 position, juce::int64 payloadBytes)
    {
        unsigned char head[12] = {};
        const auto headBytes = (int) std::min<juce::int64> (payloadBytes, (juce::int64) sizeof (head));

        if (headBytes < 8 || ! readAt (position, head, headBytes))
            return headBytes < 8; // too short to count anything: FFmpeg reads nothing from it

        const auto versionAndFlags = be32 (head);

        if (std::memcmp (type, "stsz", 4) == 0)
        {
            // A size for every sample, unless one size holds for all.
            if (headBytes < 12 || be32 (head + 4) != 0)
                return true;

            return (juce::int64) be32 (head + 8) * 4 <= payloadBytes - 12;
        }

        if (std::memcmp (type, "stz2", 4) == 0)
        {
            if (headBytes < 12)
                return true;

            const auto fieldBits = (juce::int64) (head[7] == 0 ? 16 : head[7]);
            return (juce::int64) be32 (head + 8) * fieldBits <= (payloadBytes - 12) * 8;
        }

        if (std::memcmp (type, "trun", 4) == 0)
        {
            // Each sample takes four bytes per field its flags name, and at least a byte of the file.
            const auto flags = versionAndFlags & 0xffffff;
            const auto fields = ((flags & 0x100) != 0) + ((flags & 0x200) != 0) + ((flags & 0x400) != 0) + ((flags & 0x800) != 0);
            const auto optional = ((flags & 0x1) != 0 ? 4 : 0) + ((flags & 0x4) != 0 ? 4 : 0);
            const auto count = (juce::int64) be32 (head + 4);
            return count * 4 * fields <= payloadBytes - 8 - optional && count <= fileLength;
        }

        if (const auto bytes = entryBytes (type, versionAndFlags); bytes > 0)
            return (juce::int64) be32 (head + 4) * bytes <= payloadBytes - 8;

        return true;
    }

    /** The boxes from start to end; false at the first table that claims more than it holds. */
    bool boxesFit (juce::int64 start, juce::int64 end, int depth)
    {
        auto position = start;

        while (end - position >= 8)
        {
            unsigned char head[16] = {};

            if (! readAt (position, head, 8))
                return true;

            char type[4];
            std::memcpy (type, head + 4, 4);
            auto size = (juce::int64) be32 (head);
            auto headerBytes = 8;

            if (size == 1)
            {
                if (end - position < 16 || ! readAt (position + 8, head + 8, 8))
                    return true;

                size = (juce::int64) juce::ByteOrder::bigEndianInt64 (head + 8);
                headerBytes = 16;
            }
            else if (size == 0)
            {
                size = end - position; // to the end of what holds it
            }

            if (size < headerBytes)
                return true; // FFmpeg stops reading here

            // A box cut short by the end of the file holds only what is there.
            const auto boxEnd = size > end - position ? end : position + size;
            const auto payload = position + headerBytes;

            if (isContainer (type) && depth < maxDepth)
            {
                if (! boxesFit (payload, boxEnd, depth + 1))
                    return false;
            }
            else if (! tableFits (type, payload, boxEnd - payload))
            {
                return false;
            }

            position = boxEnd;
        }

        return true;
    }
};
} // namespace

bool mp4SampleTablesFitTheirBoxes (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    Walk walk { stream, stream.getTotalLength() };
    const auto fits = walk.fileLength < 0 || walk.boxesFit (0, walk.fileLength, 0);
    stream.setPosition (start);
    return fits;
}

} // namespace zizivedi
