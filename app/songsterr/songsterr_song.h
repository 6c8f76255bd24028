#pragma once

// Turns a song of the Songsterr web service (its metadata and the notation
// of each of its tracks) into a score document.

#include <vector>

#include "zoza_json.h"

namespace zoza {

// The score document of one Songsterr song: `metadata` is the reply of the
// song-metadata request ("title", "artist"), `tracks` the parsed notation of
// every track in order. Details the score cannot hold are approximated or
// dropped without a message; only structural faults throw, as a
// zoza::ReadFailure with its kind: no track ("This song has no downloadable
// notation.", Unsupported), no measure (Damaged) or more than 10000
// (TooLarge) ("Invalid Songsterr measure count."), a time signature outside
// 1..64 ("Invalid time signature.", Unsupported), more than 60 melodic tracks
// (Unsupported); a timeline too long for the score throws std::runtime_error. A "signature" entry that is
// not a number, a track notation that is not an object, and a beat that is
// not an object fail with the JSON library's type error.
zoza::Json convertSongsterrSong(const zoza::Json& metadata, const std::vector<zoza::Json>& tracks);

} // namespace zoza
