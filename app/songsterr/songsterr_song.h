#pragma once

// Turns a song of the Songsterr web service (its metadata and the notation
// of each of its tracks) into a score document.

#include <vector>

#include "zoza_json.h"

namespace zoza {

// The score document of one Songsterr song: `metadata` is the reply of the
// song-metadata request ("title", "artist"), `tracks` the parsed notation of
// every track in order. Details the score cannot hold are approximated or
// dropped without a message; only structural faults throw
// std::runtime_error: no track ("This song has no downloadable notation."),
// no measure or more than 10000 ("Invalid Songsterr measure count."), a time
// signature outside 1..64 ("Invalid time signature."), more than 60 melodic
// tracks, or a timeline too long for the score. A "signature" entry that is
// not a number, a track notation that is not an object, and a beat that is
// not an object fail with the JSON library's type error.
zoza::Json convertSongsterrSong(const zoza::Json& metadata, const std::vector<zoza::Json>& tracks);

} // namespace zoza
