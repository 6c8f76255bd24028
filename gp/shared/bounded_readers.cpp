#include "bounded_readers.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace zoza {

namespace {

[[noreturn]] void outOfBounds()
{
    throw std::runtime_error("Score value out of bounds");
}

// A floating-point value truncated toward zero, or out of bounds when the
// truncation cannot be represented in [lo, hi] (converting such a value would be
// undefined behaviour).
std::int64_t truncatedWithin(double d, double lo, double hiExclusive)
{
    if (!std::isfinite(d))
        outOfBounds();
    const double t = std::trunc(d);
    if (t < lo || t >= hiExclusive)
        outOfBounds();
    return static_cast<std::int64_t>(t);
}

} // namespace

std::int64_t readInt64(const json& value)
{
    switch (value.type()) {
    case json::value_t::number_integer:
        return value.get<std::int64_t>();
    case json::value_t::number_unsigned:
        // Above the signed range the value wraps to a negative number.
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    case json::value_t::number_float:
        return truncatedWithin(value.get<double>(), -9223372036854775808.0, 9223372036854775808.0);
    default:
        // Booleans are not numbers here, unlike the library's own conversion.
        throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(),
                                       &value);
    }
}

int readUnboundedInt(const json& value)
{
    switch (value.type()) {
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::boolean:
        // Integers keep their low 32 bits, booleans give 0 or 1.
        return value.get<int>();
    case json::value_t::number_float:
        return static_cast<int>(truncatedWithin(value.get<double>(), -2147483648.0, 2147483648.0));
    default:
        return value.get<int>(); // type_error 302 with the library's own text
    }
}

int readBoundedInt(const json& value, int min, int max)
{
    const std::int64_t v = readInt64(value);
    if (v < static_cast<std::int64_t>(min) || v > static_cast<std::int64_t>(max))
        outOfBounds();
    return static_cast<int>(v);
}

int readBoundedIntFromZero(const json& value, int max) { return readBoundedInt(value, 0, max); }
int readBoundedIntFromMinusOne(const json& value, int max) { return readBoundedInt(value, -1, max); }
int readBoundedIntFromOne(const json& value, int max) { return readBoundedInt(value, 1, max); }

} // namespace zoza
