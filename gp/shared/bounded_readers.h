#pragma once

// Readers of integer members of a score document that must lie within bounds.
// A value is read as a signed 64-bit integer: a JSON integer as it is (an
// unsigned one above the signed range wraps to a negative value), a
// floating-point number truncated toward zero (one that is not finite or lies
// beyond the 64-bit range is out of bounds); any other type fails with the JSON
// library's type_error 302 "type must be number, but is ...". A value outside
// the bounds fails with std::runtime_error "Score value out of bounds".

#include <cstdint>

#include "zoza_json.h"

namespace zoza {

using json = zoza::Json;

// The value as a signed 64-bit integer, by the rules above (no bound check
// beyond the 64-bit range of floating-point values).
std::int64_t readInt64(const json& value);

// The value as a 32-bit int without bounds, as the JSON library converts it: an
// integer keeps its low 32 bits, a boolean gives 0 or 1, a floating-point
// number is truncated toward zero (one beyond the int range, or not finite,
// fails with "Score value out of bounds" rather than converting undefinedly);
// any other type fails with type_error 302.
int readUnboundedInt(const json& value);

int readBoundedInt(const json& value, int min, int max);
int readBoundedIntFromZero(const json& value, int max);
int readBoundedIntFromMinusOne(const json& value, int max);
int readBoundedIntFromOne(const json& value, int max);

} // namespace zoza
