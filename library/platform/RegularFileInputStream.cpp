#include "library/platform/RegularFileInputStream.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace zizivedi
{
namespace
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
/** A stream over a regular file, opened without blocking and checked to be one before a byte is
    read: opening a named pipe for reading would otherwise wait for a writer. */
class RegularFileInputStream final : public juce::InputStream
{
public:
    static std::unique_ptr<juce::InputStream> open (const juce::File& file)
    {
        struct stat info = {};

        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            return {};

        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

        if (fd < 0)
            return {};

        // The name may have been replaced by something else between the two looks.
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (fd);
            return {};
        }

        return std::unique_ptr<juce::InputStream> (new RegularFileInputStream (fd, (juce::int64) info.st_size));
    }

    ~RegularFileInputStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, size, newPosition);
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        auto* dest = static_cast<char*> (destBuffer);
        int done = 0;

        while (done < maxBytesToRead)
        {
            const auto got = ::pread (fd, dest + done, (size_t) (maxBytesToRead - done), (off_t) position);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            done += (int) got;
            position += got;
        }

        return done;
    }

private:
    RegularFileInputStream (int fileDescriptor, juce::int64 bytes)
        : fd (fileDescriptor)
        , size (bytes)
    {
    }

    const int fd;
    const juce::int64 size; ///< as the file was when opened
    juce::int64 position = 0;
};
#endif

} // namespace

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file)
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    return RegularFileInputStream::open (file);
#else
    if (! file.existsAsFile())
        return {};

    auto stream = std::make_unique<juce::FileInputStream> (file);
    return stream->openedOk() ? std::move (stream) : nullptr;
#endif
}

} // namespace zizivedi
