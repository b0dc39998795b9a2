#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace zizivedi
{

/** A stream that reads a regular file, or nullptr when the name leads to anything else (a
    folder, a named pipe, a device, a socket) or nothing. On POSIX systems the file is opened
    without blocking and checked again through its descriptor before a byte is read, so a pipe
    never waits for a writer, even when it takes the name between the two looks; reads are
    positioned (pread), and the length is the file's size when it was opened. [any thread] */
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file);

} // namespace zizivedi
