#include "library/platform/ThreadName.h"

#include <string>

#if JUCE_LINUX
#include <pthread.h>
#endif

namespace zizivedi
{

void nameCurrentThread (const juce::String& name)
{
    juce::Thread::setCurrentThreadName (name);

#if JUCE_LINUX
    constexpr size_t maxLinuxNameBytes = 15;
    const std::string utf8 (name.toRawUTF8());

    if (utf8.size() > maxLinuxNameBytes)
        pthread_setname_np (pthread_self(), utf8.substr (0, maxLinuxNameBytes).c_str());
#endif
}

} // namespace zizivedi
