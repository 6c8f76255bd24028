/*
 * Assembles a starting document from the shared type templates. The song and track are filled in
 * as copies, so the templates stay unchanged, and each is moved into its parent only after its
 * last edit.
 */
#include "new_score.h"

#include "default_objects.h"
#include "field_readers.h"

namespace zoza {

zoza::Json newScoreDocument()
{
    using zoza::Json;
    const json& templates = typeTemplates();

    json song = templates.at("Song");
    // Documents hold the page setup's header-and-footer set as a bare integer.
    json& headerAndFooter = song["pageSetup"]["headerAndFooter"];
    headerAndFooter = enumValue(headerAndFooter);
    song["title"] = "Untitled";
    song["versionTuple"] = json::array({5, 1, 0});
    song["masterEffect"]["volume"] = 100;
    song["measureHeaders"] = json::array({templates.at("MeasureHeader")});

    json track = templates.at("Track");
    track["name"] = "Zororo";
    track["channel"]["instrument"] = 30;
    track["clefTranspose"] = 0;
    track["clefTransposeSecondary"] = 0;
    for (const int pitch : {64, 59, 55, 50, 45, 40}) {
        json string = templates.at("ZororoString");
        // The number is taken before the push, so with an empty template list pitch 64 becomes
        // string 1 and pitch 40 string 6. NoteMapper relies on this order when it takes the last
        // string as the lowest.
        string["number"] = static_cast<int>(track["strings"].size()) + 1;
        string["value"] = pitch;
        track["strings"].push_back(std::move(string));
    }
    track["measures"] = json::array({templates.at("Measure")});
    song["tracks"] = json::array({std::move(track)});

    json document = json::object();
    document["schema"] = "zoza.score";
    document["schemaVersion"] = 2;
    document["sourceVersion"] = "FICHIER ZORORO PRO v5.10";
    document["song"] = std::move(song);
    return document;
}

} // namespace zoza
