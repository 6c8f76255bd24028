#pragma once

// The few members of the score document that the layout reads besides the
// compiled score: a track's view settings and the lyrics' track. Missing
// parents read as absent.

#include "compiled_score.h"
#include "document_access.h"

namespace zoza::layout {

// The member of the document's "song", or null.
inline const Json* songMember(const Score& score, const char* key)
{
    const Json& document = score.document;
    if (!document.is_object())
        return nullptr;
    const auto song = document.find(doc::document::song);
    if (song == document.end() || !song->is_object())
        return nullptr;
    const auto member = song->find(key);
    return member == song->end() ? nullptr : &*member;
}

// The "settings" member of entry `track` of "song"."tracks", or null.
inline const Json* trackSettings(const Score& score, int track)
{
    const Json* tracks = songMember(score, doc::song::tracks);
    if (!tracks || !tracks->is_array() || track < 0 || size_t(track) >= tracks->size())
        return nullptr;
    const Json& entry = (*tracks)[size_t(track)];
    if (!entry.is_object())
        return nullptr;
    const auto settings = entry.find(doc::track::settings);
    return settings == entry.end() ? nullptr : &*settings;
}

// The track whose beats take the lyrics ("trackChoice" counts from 1), -1 none.
inline int lyricsTrack(const Score& score)
{
    const Json* lyrics = songMember(score, doc::song::lyrics);
    if (!lyrics || !lyrics->is_object())
        return -1;
    return lyrics->value(doc::lyrics::trackChoice, 0) - 1;
}

} // namespace zoza::layout
