#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>

namespace zizivedi::test
{

/** Sets or removes environment variables for its lifetime and restores their earlier values
    afterwards. */
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();

    /** Sets the variable, or removes it when value is empty (std::nullopt). */
    void set (const char* name, const std::optional<juce::String>& value);

private:
    std::map<std::string, std::optional<std::string>> saved;
    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironment)
};

} // namespace zizivedi::test
