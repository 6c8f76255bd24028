#pragma once

// Tolerant readers of Songsterr metadata and notation. Fields may be missing
// or of an unexpected kind; every reader has a fallback, so a damaged file
// degrades into default values instead of failing.

#include <QByteArray>
#include <QString>

#include <optional>

#include "songsterr_fraction.h"
#include "zoza_json.h"

namespace zoza {

// A position or length held in value[field]: an integer counts ticks
// (3840 to the whole note) when `integersAreTicks`, else whole notes; a
// floating-point number is a fraction of a whole note, rounded to the nearest
// tick; a pair of two integers [n, d] with d != 0 is n/d (both read as 32-bit
// values). Anything else, a missing field or a value that is not an object
// gives 0/1, and so does a floating-point number too large for a tick count.
Fraction readSongsterrFraction(const zoza::Json& value, const char* field, bool integersAreTicks);

// A pair of two integers [n, d] with d != 0 (both read as 32-bit values) as
// n/d; none for anything else.
std::optional<Fraction> songsterrPair(const zoza::Json& value);

// A number as an int: a floating-point value is truncated toward zero, and a
// number beyond the 32-bit range is clamped to it. The fallback for anything
// that is not a number (also for a boolean).
int songsterrIntOf(const zoza::Json& number, int fallback);

// value[field] when it is a boolean, else false.
bool songsterrBool(const zoza::Json& value, const char* field);

// songsterrIntOf(value[field], fallback); the fallback also when the value is
// not an object or lacks the field.
int songsterrInt(const zoza::Json& value, const char* field, int fallback);

// value[field] when it is a string (UTF-8), else the fallback.
QString songsterrString(const zoza::Json& value, const char* field, const QString& fallback = QString());

// value[field] when it is an array, else one shared empty array.
const zoza::Json& songsterrArray(const zoza::Json& value, const char* field);

// The largest reply of the web service read, in bytes.
inline constexpr qint64 maxSongsterrReplyBytes = 12 * 1024 * 1024;

// The downloaded bytes as one JSON value (UTF-8, whitespace around it only,
// no comments). Malformed text throws the JSON library's parse error; text
// longer than maxSongsterrReplyBytes or nesting too deeply throws
// std::runtime_error (outside_json.h).
zoza::Json parseSongsterrJson(const QByteArray& bytes);

} // namespace zoza
