// libFuzzer target for the session-state reader: any bytes must give a state or nothing, never a
// crash, a hang or an allocation out of proportion to their length; and a state that was read
// must write out as bytes that read back into a state writing the very same bytes.

#include "plugin/SessionState.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto state = zizivedi::readSessionState (data, size);

    if (! state)
        return 0;

    juce::MemoryBlock first;
    zizivedi::writeSessionState (*state, first);

    const auto again = zizivedi::readSessionState (first.getData(), first.getSize());
    require (again.has_value());

    juce::MemoryBlock second;
    zizivedi::writeSessionState (*again, second);
    require (first == second);
    return 0;
}
