/*
 * Converts the display defaults among the View fields to and from a JSON object. Reading starts
 * from a complete View and lets a key overwrite its field just when the stored value is usable, so
 * a partial or damaged object still gives a full View. Writing sets the same keys on a copy of the
 * object already stored, so that properties unknown here survive a round trip. Both directions
 * share the key identifiers, while the limits are applied on reading alone.
 */
#include "library/CompareState.h"

#include "library/JsonText.h"

#include <algorithm>
#include <cmath>

namespace zizivedi
{
namespace
{

// The display defaults: the eleven View fields that new instances start from.
const juce::Identifier smoothingKey ("smoothingOctaves");
const juce::Identifier tiltKey ("tilt");
const juce::Identifier mixRangeKey ("showMixRange");
const juce::Identifier medianKey ("showReferenceMedian");
const juce::Identifier deltaKey ("showDeltaArea");
const juce::Identifier responseKey ("response");
const juce::Identifier channelKey ("channel");
const juce::Identifier vuViewKey ("vuView");
const juce::Identifier combinedBarsKey ("combinedBars");
const juce::Identifier meterScaleKey ("meterScale");
const juce::Identifier crossoversKey ("crossovers");

constexpr double minSmoothingOctaves = 1.0 / 3.0, maxSmoothingOctaves = 3.0;
constexpr double minTilt = 0.0, maxTilt = 6.0;
constexpr int maxMeterScale = 64;
constexpr double minCrossoverHz = 25.0, maxCrossoverHz = 18000.0;
constexpr size_t maxCrossovers = 5;

/** The value as a finite number, when it is one. */
std::optional<double> finiteNumber (const juce::var& v)
{
    if (! isJsonNumber (v))
        return {};

    const auto d = (double) v;
    return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
}

// A missing key gives a void value, which is not a number, so the field keeps the default it came
// with. A number outside the range moves to the nearest limit instead of being refused: a tilt of
// 9 becomes 6.
void readDouble (const juce::var& json, const juce::Identifier& key, double low, double high, double& field)
{
    if (const auto d = finiteNumber (json.getProperty (key, {})))
        field = std::clamp (*d, low, high);
}

void readInt (const juce::var& json, const juce::Identifier& key, int high, int& field)
{
    // Clamping before the cast keeps the double where the conversion to int is defined: for the
    // meter scale 1e12 becomes 64 and -3 becomes 0.
    if (const auto d = finiteNumber (json.getProperty (key, {})))
        field = (int) std::clamp (*d, 0.0, (double) high); // truncated toward zero
}

/** An enumeration stored as its number, read like an int. */
template <typename Enum>
void readEnum (const juce::var& json, const juce::Identifier& key, Enum high, Enum& field)
{
    // The current value goes in first, so that an unusable entry leaves the enumeration unchanged.
    // The result lies between 0 and high, which relies on enumerators numbered from 0 without
    // gaps, with high as the last.
    auto number = (int) field;
    readInt (json, key, (int) high, number);
    field = (Enum) number;
}

void readBool (const juce::var& json, const juce::Identifier& key, bool& field)
{
    const auto v = json.getProperty (key, {});

    // Integers count as booleans too, non-zero being true; a double or a text leaves the field
    // alone.
    if (v.isBool())
        field = (bool) v;
    else if (v.isInt() || v.isInt64())
        field = (juce::int64) v != 0;
}

void readCrossovers (const juce::var& json, std::vector<double>& field)
{
    const auto* list = json.getProperty (crossoversKey, {}).getArray();

    if (list == nullptr)
        return;

    std::vector<double> taken;

    for (const auto& element : *list)
        if (const auto hz = finiteNumber (element); hz && *hz >= minCrossoverHz && *hz <= maxCrossoverHz)
            taken.push_back (*hz);

    // std::unique removes neighbouring equals only, so the sort has to come first: [500, 20, 120,
    // 500] has lost 20 above, sorts to 120, 500, 500 and ends as 120, 500.
    std::sort (taken.begin(), taken.end());
    taken.erase (std::unique (taken.begin(), taken.end()), taken.end());

    // An empty or overlong list is refused as a whole: six distinct frequencies leave the previous
    // crossovers in place, not the first five of the new ones.
    if (! taken.empty() && taken.size() <= maxCrossovers)
        field = std::move (taken);
}

} // namespace

//==================================================================================================
View View::viewFromJson (View defaults, const juce::var& json)
{
    if (! json.isObject())
        return defaults;

    auto& v = defaults;
    readDouble (json, smoothingKey, minSmoothingOctaves, maxSmoothingOctaves, v.smoothingOctaves);
    readDouble (json, tiltKey, minTilt, maxTilt, v.tilt);
    readBool (json, mixRangeKey, v.showMixRange);
    readBool (json, medianKey, v.showReferenceMedian);
    readBool (json, deltaKey, v.showDeltaArea);
    readEnum (json, responseKey, ResponseMode::playthrough, v.response);
    readEnum (json, channelKey, ChannelGroup::side, v.channel);
    readBool (json, vuViewKey, v.vuView);
    readBool (json, combinedBarsKey, v.combinedBars);
    readInt (json, meterScaleKey, maxMeterScale, v.meterScale);
    readCrossovers (json, v.crossovers);
    return defaults;
}

juce::var View::viewToJson (const View& view, const juce::var& existing)
{
    juce::DynamicObject::Ptr object;

    if (auto* old = existing.getDynamicObject())
        object = old->clone(); // a deep copy: the caller's object stays as it was
    else
        object = new juce::DynamicObject();

    juce::Array<juce::var> crossovers;

    for (const auto hz : view.crossovers)
        crossovers.add (hz);

    object->setProperty (smoothingKey, view.smoothingOctaves);
    object->setProperty (tiltKey, view.tilt);
    object->setProperty (mixRangeKey, view.showMixRange);
    object->setProperty (medianKey, view.showReferenceMedian);
    object->setProperty (deltaKey, view.showDeltaArea);
    object->setProperty (responseKey, (int) view.response);
    object->setProperty (channelKey, (int) view.channel);
    object->setProperty (vuViewKey, view.vuView);
    object->setProperty (combinedBarsKey, view.combinedBars);
    object->setProperty (meterScaleKey, view.meterScale);
    object->setProperty (crossoversKey, crossovers);
    return juce::var (object.get());
}

} // namespace zizivedi
