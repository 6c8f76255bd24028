#include "field_readers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace zoza {

namespace {

// The JSON library's integer conversion, except that a floating-point number
// outside the 32-bit range (or not finite) is refused instead of being cast,
// which would be undefined.
int toInt(const json& value)
{
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number) || number <= -2147483649.0 || number >= 2147483648.0)
            throw std::runtime_error("Score value out of bounds");
    }
    return value.get<int>();
}

int intMember(const json& object, const char* name, int fallback)
{
    if (!object.is_object())
        return object.value(name, fallback); // fails with type_error 306
    const auto it = object.find(name);
    return it == object.end() ? fallback : toInt(*it);
}

} // namespace

int valueString(const json& object, int fallback) { return intMember(object, "string", fallback); }
int valueOffset(const json& object, int fallback) { return intMember(object, "offset", fallback); }
int valuePort(const json& object, int fallback) { return intMember(object, "port", fallback); }
int valueFret(const json& object, int fallback) { return intMember(object, "fret", fallback); }
int valueValue(const json& object, int fallback) { return intMember(object, "value", fallback); }
int valueStart(const json& object, int fallback) { return intMember(object, "start", fallback); }
bool valueAutoLetRing(const json& object, bool fallback) { return object.value("autoLetRing", fallback); }
bool valueNewFormat(const json& object, bool fallback) { return object.value("newFormat", fallback); }
bool valueSharp(const json& object, bool fallback) { return object.value("sharp", fallback); }
bool valueSwapAccidentals(const json& object, bool fallback)
{
    return object.value("swapAccidentals", fallback);
}
bool valueIsDead(const json& object, bool fallback) { return object.value("isDead", fallback); }
bool valueVibrato(const json& object, bool fallback) { return object.value("vibrato", fallback); }
double valueDurationPercent(const json& object, double fallback)
{
    // A boolean reads as 0.0 or 1.0, as it does for the integer readers.
    if (!object.is_object())
        return object.value("durationPercent", fallback); // fails with type_error 306
    const auto it = object.find("durationPercent");
    if (it == object.end())
        return fallback;
    if (it->is_boolean())
        return it->get<bool>() ? 1.0 : 0.0;
    return it->get<double>();
}

const json& atVelocity(const json& note) { return note.at("velocity"); }
json& atVelocity(json& note) { return note.at("velocity"); }
const json& atDuration(const json& table) { return table.at("Duration"); }
json& atDuration(json& table) { return table.at("Duration"); }
const json& atMixTableChange(const json& beatEffect) { return beatEffect.at("mixTableChange"); }
json& atMixTableChange(json& beatEffect) { return beatEffect.at("mixTableChange"); }

int enumValue(const json& e) { return toInt(e.at("value")); }

int enumValueOr(const json& e, int fallback) noexcept
{
    if (!e.is_object())
        return fallback;
    const auto it = e.find("value");
    if (it == e.end())
        return fallback;
    if (it->is_number_unsigned())
        return static_cast<int>(static_cast<std::uint32_t>(it->get<std::uint64_t>()));
    if (it->is_number_integer())
        return static_cast<int>(static_cast<std::uint32_t>(it->get<std::int64_t>()));
    return fallback;
}

// The predicates walk with the inserting member access on purpose: the notes
// and beats they are given come from compiled documents, which carry every
// member, and a malformed one then fails on the inserted null.
bool isGhostOrDeadNote(bool ghost, json& note)
{
    if (ghost)
        return note["effect"].value("ghostNote", false);
    return toInt(note["type"].at("value")) == 3;
}

bool beatIsDotted(json& beat) { return beat["duration"]["isDotted"].get<bool>(); }

bool beatHasTupletEnters(int enters, json& beat)
{
    return beat["duration"]["tuplet"]["enters"] == enters;
}

int noteStringKey(const json& note) { return toInt(note.at("string")); }
int bendPointPositionKey(const json& point) { return toInt(point.at("position")); }

namespace {

template <typename Key>
void stableSortBy(json& array, Key key)
{
    if (!array.is_array())
        return;
    std::stable_sort(array.begin(), array.end(),
                     [&](const json& a, const json& b) { return key(a) < key(b); });
}

} // namespace

void sortNotesByString(json& notes) { stableSortBy(notes, noteStringKey); }
void sortBendPointsByPosition(json& points) { stableSortBy(points, bendPointPositionKey); }

} // namespace zoza
