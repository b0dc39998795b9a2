#pragma once

#include <juce_core/juce_core.h>

namespace zizivedi
{

/** A JSON array held by value: a copy is deep, so changing it never shows in the original (a
    juce::var copy would share the array). Anything but an array is taken as an empty one. */
class JsonArray
{
public:
    JsonArray() = default;

    JsonArray (const juce::var& value)
        : array (value.isArray() ? value.clone() : juce::var (juce::Array<juce::var>()))
    {
    }

    JsonArray (const JsonArray& other)
        : array (other.array.clone())
    {
    }

    JsonArray (JsonArray&&) noexcept = default;

    JsonArray& operator= (const JsonArray& other)
    {
        if (this != &other)
            array = other.array.clone();

        return *this;
    }

    JsonArray& operator= (JsonArray&&) noexcept = default;

    /** The array as a var, for JSON writers and readers; the var shares this array. */
    const juce::var& get() const noexcept { return array; }
    operator const juce::var&() const noexcept { return array; }

    bool isArray() const noexcept { return array.isArray(); }
    int size() const { return array.size(); }
    const juce::var& operator[] (int index) const { return array[index]; }

    void append (const juce::var& item) { array.append (item); }
    juce::Array<juce::var>* getArray() const noexcept { return array.getArray(); }

private:
    juce::var array { juce::Array<juce::var>() };
};

} // namespace zizivedi
