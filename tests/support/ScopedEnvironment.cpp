/*
 * Changes process-wide environment variables and puts the earlier ones back from a map of saved
 * values when the object goes.
 */
#include "support/ScopedEnvironment.h"

#include <cstdlib>

namespace zizivedi::test
{

ScopedEnvironment::~ScopedEnvironment()
{
    for (const auto& [name, value] : saved)
    {
        if (value)
            ::setenv (name.c_str(), value->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }
}

void ScopedEnvironment::set (const char* name, const std::optional<juce::String>& value)
{
    // Saved at the first change only: a second set of the same name must not replace the original
    // value with the first one's.
    if (saved.find (name) == saved.end())
    {
        const auto* old = std::getenv (name);
        saved[name] = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
    }

    if (value)
        ::setenv (name, value->toRawUTF8(), 1);
    else
        ::unsetenv (name);
}

} // namespace zizivedi::test
