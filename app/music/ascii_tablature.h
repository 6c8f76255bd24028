#pragma once

// Plain-text tablature of one track: a title and track-name header, then
// blocks of string lines (and, on request, a rhythm line) in which the bars
// stand side by side, wrapped at a column count, with section markers as
// bracketed lines above the block their bar starts.

#include "zoza_json_fwd.h"

#include <QString>

// The text of track `track` (0-based) of `song`, lines ending in "\n". Bars
// are kept together: a block takes bars while its string lines stay within
// `columns` characters; a bar wider on its own stands alone. Only the first
// voice's frets (and "x" for dead notes, "~" for ties) and, with `rhythm`,
// the beat durations are written.
QString asciiTablature(const zoza::Json& song, int track, int columns, bool rhythm);
