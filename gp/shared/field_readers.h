#pragma once

// Small readers of score-document members shared by the whole program. They
// apply the JSON library's own conversions and fail with its own exceptions
// (type_error, out_of_range), which the command or compilation that called them
// reports.

#include "zoza_json.h"

namespace zoza {

using json = zoza::Json;

// Value readers: the member converted, or the default when it is absent. A
// member that is present but null goes to the conversion and fails there; a
// value that is not an object fails with type_error 306.
int valueString(const json& object, int fallback);
int valueOffset(const json& object, int fallback);
int valuePort(const json& object, int fallback);
int valueFret(const json& object, int fallback);
int valueValue(const json& object, int fallback);
int valueStart(const json& object, int fallback);
bool valueAutoLetRing(const json& object, bool fallback);
bool valueNewFormat(const json& object, bool fallback);
bool valueSharp(const json& object, bool fallback);
bool valueSwapAccidentals(const json& object, bool fallback);
bool valueIsDead(const json& object, bool fallback);
bool valueVibrato(const json& object, bool fallback);
double valueDurationPercent(const json& object, double fallback);

// Strict member readers: a reference to the member, without copying.
const json& atVelocity(const json& note);
json& atVelocity(json& note);
const json& atDuration(const json& table);
json& atDuration(json& table);
const json& atMixTableChange(const json& beatEffect);
json& atMixTableChange(json& beatEffect);

// The "value" of an enumeration object, read strictly.
int enumValue(const json& e);
// The "value" of an enumeration object when it is a JSON integer, else the fallback.
int enumValueOr(const json& e, int fallback) noexcept;

// ghost true: the note's effect marks it a ghost note; false: it is a dead note.
bool isGhostOrDeadNote(bool ghost, json& note);
bool beatIsDotted(json& beat);
bool beatHasTupletEnters(int enters, json& beat);

// Keys and stable sorts: notes by "string", bend points by "position".
int noteStringKey(const json& note);
int bendPointPositionKey(const json& point);
void sortNotesByString(json& notes);
void sortBendPointsByPosition(json& points);

} // namespace zoza
