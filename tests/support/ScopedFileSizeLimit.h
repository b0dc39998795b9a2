#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace zizivedi::test
{

/** Makes every write that would take a file of this process past a size fail, as on a full disk,
    for its lifetime: RLIMIT_FSIZE with SIGXFSZ ignored, so the write returns an error instead of
    ending the process. The earlier limit and signal action come back afterwards. Process-wide:
    hold one only while no other thread writes files, and start no program under it. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (int64_t maxBytes);
    ~ScopedFileSizeLimit();

    /** False when the limit could not be set. */
    bool isActive() const noexcept { return active; }

private:
    struct Saved;
    std::unique_ptr<Saved> saved;
    bool active = false;
    JUCE_DECLARE_NON_COPYABLE (ScopedFileSizeLimit)
};

} // namespace zizivedi::test
