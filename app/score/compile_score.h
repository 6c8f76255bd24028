#pragma once

// zoza::compileScore: the gate through which every score document reaches the
// notation layout and the playback engine. It checks the schema, enforces the
// score model's limits, validates every value it copies and compiles every
// measure of every track with compileBar.

#include "zoza_json.h"

#include "compiled_score.h"
#include "bounded_readers.h"
#include "score_limits.h"

namespace zoza {

// Compiles a score document. The argument is taken over: it is null after the
// call whether it succeeds or fails; callers that must keep their document pass
// a copy. The result holds the document (with every track's
// "settings"."forceChannels" set to false) in Score::document.
//
// Failures are exceptions and nothing is returned then: std::runtime_error
// "Unsupported score schema", "Score count limit exceeded", "Unsupported string
// count", "Inconsistent bar count", "Beat limit exceeded", "Note limit
// exceeded", "Score value out of bounds" and compileBar's messages, or the JSON
// library's exceptions for malformed members.
//
// `eachBar`, when given, is called before each bar is compiled: a load passes
// its safe point there (zoza::gp::loadSafePoint), so that the compile of a
// long score stops within a bar once the program ends.
Score compileScore(zoza::Json&& document, void (*eachBar)() = nullptr);

// The parts of compileScore for an edit that replaces members of the song or
// of a track in place: a track's members other than its bars (the bars stay
// empty), and the song's title, artist and tempo into `score`. They fail as
// compileScore does; compileSongProperties leaves the score unchanged then.
Track compileTrackProperties(const zoza::Json& trackObject);
void compileSongProperties(const zoza::Json& song, Score& score);
// A track object with its bars under the song's measure headers, for an edit
// that adds a track; the limits on beats and notes count this track alone.
Track compileTrack(const zoza::Json& trackObject, const zoza::Json& measureHeaders);

} // namespace zoza
