/*
 * Builds tables of kind and member name pairs from the same macro lists that define the constants,
 * so a member added to one of those lists appears in its table with no change here. The shapes
 * beside documents are entered by hand. Each table is a function-local static handed out as a
 * span, so callers get a view and own nothing.
 */
#include "document_access.h"
#include "piano_payload_keys.h"

#include <vector>

namespace zoza::doc {

namespace {

// The entry macros push into the locals "entries" and "kind", so a function that expands them must
// declare both under these names.
#define ZOZA_DOC_ENTRY(name) entries.push_back({kind, #name});
// Takes the spelling because it can differ from the constant: localMeasures is entered as
// "_localMeasures".
#define ZOZA_DOC_SPELLED_ENTRY(name, spelling) entries.push_back({kind, spelling});
// For Point this sets kind to "Point", then pushes {"Point", "x"} and {"Point", "y"}. The
// namespace argument goes unused but must stay, since ZOZA_DOC_KINDS passes three.
#define ZOZA_DOC_KIND_ENTRIES(Type, space, MEMBERS) \
    kind = #Type;                                   \
    MEMBERS(ZOZA_DOC_ENTRY)

std::vector<MemberName> collectMembers()
{
    std::vector<MemberName> entries;
    const char* kind = nullptr;
    ZOZA_DOC_KINDS(ZOZA_DOC_KIND_ENTRIES)
    kind = "Enumeration";
    // Enumeration is not in ZOZA_DOC_KINDS, and "$enum" differs from its constant's name, so both
    // members are added from the constants.
    entries.push_back({kind, enumeration::name});
    entries.push_back({kind, enumeration::value});
    return entries;
}

std::vector<MemberName> collectOptional()
{
    std::vector<MemberName> entries;
    const char* kind = "Document";
    ZOZA_DOC_DOCUMENT_OPTIONAL(ZOZA_DOC_SPELLED_ENTRY)
    kind = "Note";
    ZOZA_DOC_NOTE_OPTIONAL(ZOZA_DOC_SPELLED_ENTRY)
    kind = "MixTableChange";
    ZOZA_DOC_MIX_TABLE_CHANGE_OPTIONAL(ZOZA_DOC_SPELLED_ENTRY)
    return entries;
}

#undef ZOZA_DOC_ENTRY
#undef ZOZA_DOC_SPELLED_ENTRY
#undef ZOZA_DOC_KIND_ENTRIES

} // namespace

std::span<const MemberName> documentMembers()
{
    // The vector must be static and stay unchanged, because the returned span points into its
    // storage.
    static const std::vector<MemberName> members = collectMembers();
    return members;
}

std::span<const MemberName> optionalMembers()
{
    static const std::vector<MemberName> members = collectOptional();
    return members;
}

std::span<const MemberName> otherShapeMembers()
{
    // A constant added to one of these namespaces needs its own row here.
    static const MemberName members[] = {
        {"ClipboardEnvelope", clipboardEnvelope::schema}, {"ClipboardEnvelope", clipboardEnvelope::version},
        {"ClipboardEnvelope", clipboardEnvelope::kind},   {"ClipboardEnvelope", clipboardEnvelope::payload},
        {"NotesPayload", notesPayload::voices},           {"NotesPayload", notesPayload::sourceVoice},
        {"NotesPayload", notesPayload::percussion},       {"NotesPayload", notesPayload::length},
        {"NotesPayload", notesPayload::sourceStrings},    {"NotesPayload", notesPayload::sourceCapo},
        {"BarsPayload", barsPayload::allTracks},          {"BarsPayload", barsPayload::headers},
        {"BarsPayload", barsPayload::measures},
        {"PatchOperation", patchOperation::op},           {"PatchOperation", patchOperation::path},
        {"PatchOperation", patchOperation::value},
        {"TuningPreset", tuningPreset::name},             {"TuningPreset", tuningPreset::values},
        {"TuningPreset", tuningPreset::instrument},       {"TuningPreset", tuningPreset::banjo},
        {"TuningPreset", tuningPreset::scoreLabel},       {"TuningPreset", tuningPreset::simulate12},
        {"PianoPayload", pianoPayload::deltaTick},        {"PianoPayload", pianoPayload::pitch},
        {"PianoPayload", pianoPayload::length},           {"PianoPayload", pianoPayload::note},
    };
    return members;
}

} // namespace zoza::doc
