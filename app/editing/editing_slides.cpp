// Slides: at most one slide of each family (into the note, between notes, out
// of the note) per note.

#include "editing_effects.h"

#include "document_access.h"

#include <algorithm>

namespace zoza::editing {

namespace {

enum class SlideFamily { None, Into, Between, Out };

// Type 0 and types above 4 belong to no family.
SlideFamily familyOf(int type)
{
    if (type < 0)
        return SlideFamily::Into;
    if (type == 1 || type == 2)
        return SlideFamily::Between;
    if (type == 3 || type == 4)
        return SlideFamily::Out;
    return SlideFamily::None;
}

int slideValue(const json& entry)
{
    return enumValueOr(entry, 0);
}

// Returns a copy, so applySlide can walk the old list while it builds the new one. A missing or
// malformed effect or slide list gives an empty array.
json slidesOf(const json& note)
{
    const auto effect = note.find(doc::note::effect);
    if (effect == note.end() || !effect->is_object())
        return json::array();
    const auto slides = effect->find(doc::noteEffect::slides);
    return slides == effect->end() || !slides->is_array() ? json::array() : *slides;
}

} // namespace

const NoteFilter slideTargets{anyNoteType, anyNoteType, false, VoiceWalk::CursorVoice};

int slideTypeFor(const QString& id)
{
    static const struct {
        const char* id;
        int type;
    } table[] = {
        {"NoteEffect_ShiftSlide", 1},    {"NoteEffect_LegatoSlide", 2},    {"NoteEffect_SlideOutDown", 3},
        {"NoteEffect_SlideOutUp", 4},    {"NoteEffect_SlideIntoBelow", -1}, {"NoteEffect_SlideIntoAbove", -2},
    };
    for (const auto& entry : table) {
        if (id == QLatin1String(entry.id))
            return entry.type;
    }
    // 0 is no slide type in the table, so it can stand for an id that is not a slide action.
    return 0;
}

bool applySlide(json& document, const EditScope& scope, int type)
{
    const std::vector<json*> targets = walkNotes(document, scope, slideTargets);
    if (targets.empty())
        return false;
    // The action switches off only when every target already has this slide; otherwise all of them
    // receive it.
    const bool everyHas = std::all_of(targets.begin(), targets.end(), [&](const json* note) {
        const json slides = slidesOf(*note);
        return std::any_of(slides.begin(), slides.end(), [&](const json& s) { return slideValue(s) == type; });
    });
    const SlideFamily family = familyOf(type);
    for (json* target : targets) {
        json& note = *target;
        json kept = json::array();
        for (const json& slide : slidesOf(note)) {
            // Drops slides of the same family and keeps the others in order. Applying type 1 to a
            // note with types 2 and 3 leaves 3 and then appends 1. If every target already had
            // type 1, it is removed and nothing is appended.
            if (family == SlideFamily::None || familyOf(slideValue(slide)) != family)
                kept.push_back(slide);
        }
        if (!everyHas) {
            json slide = json::object();
            slide[doc::enumeration::name] = "SlideType";
            slide[doc::enumeration::value] = type;
            kept.push_back(std::move(slide));
        }
        // Stored even when empty, which is how the last slide of a note is cleared.
        note[doc::note::effect][doc::noteEffect::slides] = std::move(kept);
    }
    return true;
}

} // namespace zoza::editing
