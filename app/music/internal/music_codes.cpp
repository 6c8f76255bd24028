/*
 * Finds a note's live effect member, with one lookup serving both const and mutable callers.
 */
#include "internal/music_codes.h"

#include "field_readers.h"

#include <utility>

namespace zoza::music {

const zoza::Json* liveNoteEffect(const zoza::Json& note, const char* key)
{
    const auto effect = note.find("effect");
    if (effect == note.end() || !effect->is_object())
        return nullptr;
    const auto object = effect->find(key);
    if (object == effect->end() || !object->is_object() || valueIsDead(*object, false))
        return nullptr;
    return &*object;
}

zoza::Json* liveNoteEffect(zoza::Json& note, const char* key)
{
    // as_const selects the const overload, which avoids endless recursion; casting back is valid
    // because the caller's note is mutable.
    return const_cast<zoza::Json*>(liveNoteEffect(std::as_const(note), key));
}

} // namespace zoza::music
