/*
 * Reads fields of untrusted shape out of parsed JSON and turns them into plain ints, booleans,
 * strings, arrays and fractions. Readers that take a field name go through member, which answers
 * null for a missing field or a non-object, and then check the kind before converting. A mismatch
 * therefore ends in a fallback and not in an exception; only parseSongsterrJson, the step before
 * the reading, can reject its input.
 */
#include "songsterr_readers.h"

#include "outside_json.h"
#include "tick_grid.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace zoza {

namespace {

// The member, or null when the value is not an object or lacks it.
const zoza::Json* member(const zoza::Json& value, const char* field)
{
    if (!value.is_object())
        return nullptr;
    const auto it = value.find(field);
    return it == value.end() ? nullptr : &*it;
}

int clampToInt(double x)
{
    // NaN fails every ordered comparison and would slip past both range checks to the cast, which
    // is undefined for it.
    if (std::isnan(x))
        return 0;
    if (x <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (x >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(x); // truncates toward zero
}

} // namespace

Fraction readSongsterrFraction(const zoza::Json& value, const char* field, bool integersAreTicks)
{
    const zoza::Json* v = member(value, field);
    if (!v)
        return {};
    // With ticks, 960 becomes 960/3840 and reduces to 1/4; without, 2 means two whole notes.
    if (v->is_number_integer())
        return Fraction(v->get<std::int64_t>(), integersAreTicks ? ticksPerWhole : 1);
    if (v->is_number_float()) {
        // Rounding to the tick grid recovers simple fractions: 0.3333 gives 1279.872, then 1280
        // ticks, which reduces to 1/3.
        const double ticks = std::round(v->get<double>() * ticksPerWhole); // halves away from zero
        // 2^63 is exact as a double; anything at or beyond it has no tick count.
        if (!(std::fabs(ticks) < 9223372036854775808.0))
            return {};
        return Fraction(static_cast<std::int64_t>(ticks), ticksPerWhole);
    }
    return songsterrPair(*v).value_or(Fraction());
}

std::optional<Fraction> songsterrPair(const zoza::Json& v)
{
    if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer())
        return std::nullopt;
    // Zero is refused here because Fraction would count it as 1 and turn a damaged pair into a
    // plausible length.
    const auto d = v[1].get<std::int32_t>();
    if (d == 0)
        return std::nullopt;
    return Fraction(v[0].get<std::int32_t>(), d);
}

bool songsterrBool(const zoza::Json& value, const char* field)
{
    const zoza::Json* v = member(value, field);
    return v && v->is_boolean() && v->get<bool>();
}

int songsterrIntOf(const zoza::Json& v, int fallback)
{
    // Must come before the signed test: the library reports unsigned numbers as integers too, and
    // one beyond the signed 64-bit range would be misread there.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(u);
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();
        if (i > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        return int(i);
    }
    if (v.is_number_float())
        return clampToInt(v.get<double>());
    return fallback;
}

int songsterrInt(const zoza::Json& value, const char* field, int fallback)
{
    const zoza::Json* v = member(value, field);
    return v ? songsterrIntOf(*v, fallback) : fallback;
}

QString songsterrString(const zoza::Json& value, const char* field, const QString& fallback)
{
    const zoza::Json* v = member(value, field);
    if (!v || !v->is_string())
        return fallback;
    return QString::fromStdString(v->get_ref<const std::string&>());
}

const zoza::Json& songsterrArray(const zoza::Json& value, const char* field)
{
    // Static, so that the returned reference outlives the call. Otherwise the reference points
    // into the caller's value, which must live as long as the array is used.
    static const zoza::Json empty = zoza::Json::array();
    const zoza::Json* v = member(value, field);
    return v && v->is_array() ? *v : empty;
}

zoza::Json parseSongsterrJson(const QByteArray& bytes)
{
    return parseOutsideJson(bytes, std::size_t(maxSongsterrReplyBytes));
}

} // namespace zoza
