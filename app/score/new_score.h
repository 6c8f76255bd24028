#pragma once

#include "zoza_json.h"

namespace zoza {

// The document of a new, empty score: one bar of 4/4 and one six-string guitar
// track in standard tuning, with no beats.
zoza::Json newScoreDocument();

} // namespace zoza
