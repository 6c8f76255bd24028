#pragma once

// Member names of one entry of the piano roll's clipboard payload (kind
// "piano"): a copied note with its time offset and display pitch. Listed by
// zoza::doc::otherShapeMembers() as the kind "PianoPayload".

namespace zoza::doc::pianoPayload {
inline constexpr const char deltaTick[] = "deltaTick";
inline constexpr const char pitch[] = "pitch";
inline constexpr const char length[] = "length";
inline constexpr const char note[] = "note";
} // namespace zoza::doc::pianoPayload
