#include "gp/shared/field_readers.h"

#include <algorithm>
#include <cstdint>

namespace zoza {

int valueString(const json& object, int fallback) { return object.value("string", fallback); }
int valueOffset(const json& object, int fallback) { return object.value("offset", fallback); }
int valuePort(const json& object, int fallback) { return object.value("port", fallback); }
int valueFret(const json& object, int fallback) { return object.value("fret", fallback); }
int valueValue(const json& object, int fallback) { return object.value("value", fallback); }
int valueStart(const json& object, int fallback) { return object.value("start", fallback); }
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

int enumValue(const json& e) { return e.at("value").get<int>(); }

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
    return note["type"].at("value").get<int>() == 3;
}

bool beatIsDotted(json& beat) { return beat["duration"]["isDotted"].get<bool>(); }

bool beatHasTupletEnters(int enters, json& beat)
{
    return beat["duration"]["tuplet"]["enters"] == enters;
}

int noteStringKey(const json& note) { return note.at("string").get<int>(); }
int bendPointPositionKey(const json& point) { return point.at("position").get<int>(); }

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
