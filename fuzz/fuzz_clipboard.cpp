// Clipboard content from any program, read as the paste command reads it:
// the envelope, and a "notes" payload pasted into a measure of a new score,
// which is then compiled.

#include "fuzz_support.h"

#include <exception>

#include "clipboard.h"
#include "compile_score.h"
#include "default_objects.h"
#include "new_score.h"
#include "note_paste.h"
#include "timeline.h"

namespace {

// A new score whose first beat plays one note.
zoza::Json scoreWithANote()
{
    zoza::Json document = zoza::newScoreDocument();
    zoza::Json note = zoza::templateFor("Note");
    note["string"] = 2;
    note["value"] = 5;
    note["type"]["value"] = 1;
    zoza::Json beat = zoza::templateFor("Beat");
    beat["notes"].push_back(std::move(note));
    beat["status"]["value"] = 1;
    document["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"].push_back(std::move(beat));
    zoza::recomputeTimeline(document);
    return document;
}

} // namespace

std::vector<FuzzSeed> zozaFuzzSeeds()
{
    const zoza::Json payload = zoza::copyNotesPayload(scoreWithANote(), 0, 0, 0, 0, 1LL << 40);
    return {
        {"notes", zoza::clipboardEnvelope("notes", payload)},
        {"bars", zoza::clipboardEnvelope("bars", zoza::Json{{"allTracks", true}, {"headers", zoza::Json::array()}})},
        {"other", zoza::clipboardEnvelope("", zoza::Json::array({1, "two", nullptr}))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string kind;
    zoza::Json payload;
    if (!zoza::readClipboardEnvelope(zoza::fuzz::bytesOf(data, size), kind, payload) || kind != "notes")
        return 0;
    try {
        zoza::Json document = scoreWithANote();
        zoza::Json measure = document["song"]["tracks"][0]["measures"][0];
        const zoza::Json& track = document["song"]["tracks"][0];
        const long long start = document["song"]["measureHeaders"][0]["start"].get<long long>();
        zoza::pasteNotes(measure, track, start, 0, start, payload, size % 2 == 0);
        document["song"]["tracks"][0]["measures"][0] = std::move(measure);
        zoza::compileScore(std::move(document));
    } catch (const std::exception&) {
    }
    return 0;
}
