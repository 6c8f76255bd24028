#include "comparison.h"

#include <algorithm>
#include <map>

#include "gp5_stream.h"

namespace zoza::gp {

namespace {

// Stable sort of an array by an integer key read afresh at every comparison.
// An object of two or more members cannot be ordered: the JSON library refuses
// offsets on object iterators.
template <typename Key>
void stableSortByKey(json& value, Key key)
{
    if (!(value.is_array() || value.is_object()) || value.size() < 2)
        return;
    if (value.is_object())
        (void)(value.end() - value.begin());
    std::stable_sort(value.begin(), value.end(), [&](const json& a, const json& b) {
        return static_cast<std::int32_t>(key(a)) < static_cast<std::int32_t>(key(b));
    });
}

} // namespace

void sortNotesByString(json& notes)
{
    stableSortByKey(notes, [](const json& note) { return intValue(note.at("string")); });
}

namespace {

json normaliseSong(json song)
{
    song.erase("versionTuple");
    for (json& track : song.at("tracks")) {
        for (json& measure : track.at("measures")) {
            for (json& voice : measure.at("voices")) {
                for (json& beat : voice.at("beats")) {
                    json& notes = beat.at("notes");
                    sortNotesByString(notes);
                    for (json& note : notes) {
                        json& slides = note.at("effect").at("slides");
                        stableSortByKey(slides, [](const json& slide) { return intValue(slide); });
                    }
                }
            }
        }
    }
    return song;
}

} // namespace

namespace {

template <typename Key>
bool inKeyOrder(const json& value, Key key)
{
    if (!value.is_array())
        return value.size() < 2; // null, or what the sort refuses
    for (std::size_t i = 1; i < value.size(); ++i) {
        if (static_cast<std::int32_t>(key(value[i])) < static_cast<std::int32_t>(key(value[i - 1])))
            return false;
    }
    return true;
}

bool songInCanonicalOrder(const json& song)
{
    if (!song.is_object())
        return false;
    for (const json& track : song.at("tracks")) {
        for (const json& measure : track.at("measures")) {
            for (const json& voice : measure.at("voices")) {
                for (const json& beat : voice.at("beats")) {
                    const json& notes = beat.at("notes");
                    if (!inKeyOrder(notes, [](const json& note) { return intValue(note.at("string")); }))
                        return false;
                    for (const json& note : notes) {
                        if (!inKeyOrder(note.at("effect").at("slides"), [](const json& slide) { return intValue(slide); }))
                            return false;
                    }
                }
            }
        }
    }
    return true;
}

} // namespace

bool isInCanonicalOrder(const json& document)
{
    try {
        return document.is_object() && songInCanonicalOrder(document.at("song"));
    } catch (const std::exception&) {
        return false;
    }
}

bool sameSongExceptVersion(const json& a, const json& b)
{
    if (!a.is_object() || !b.is_object())
        return a == b;
    // Both member lists are in key order: walk them side by side.
    auto i = a.begin();
    auto j = b.begin();
    while (true) {
        if (i != a.end() && i.key() == "versionTuple")
            ++i;
        if (j != b.end() && j.key() == "versionTuple")
            ++j;
        if (i == a.end() || j == b.end())
            return i == a.end() && j == b.end();
        if (i.key() != j.key() || i.value() != j.value())
            return false;
        ++i;
        ++j;
    }
}

json normaliseForComparison(const json& document)
{
    return normaliseSong(document.at("song"));
}

json normaliseForComparison(json&& document)
{
    return normaliseSong(std::move(document.at("song")));
}

std::string describePropertyKey(const std::string& key)
{
    static const std::map<std::string, std::string> words = {
        {"string", "string assignment"},
        {"value", "value"},
        {"durationPercent", "played note duration"},
        {"isDotted", "dotted rhythm"},
        {"breakSecondary", "secondary beam break"},
        {"mixTableChange", "mix table change"},
        {"clefTranspose", "clef transposition"},
        {"fret", "fret number"},
        {"notes", "notes in chord"},
        {"beats", "beats in voice"},
        {"start", "start time"},
        {"velocity", "note velocity"},
        {"type", "type"},
        {"slides", "slide effects"},
    };
    const auto it = words.find(key);
    if (it != words.end())
        return it->second;
    std::string result;
    for (const char c : key) {
        if (c >= 'A' && c <= 'Z') {
            if (!result.empty())
                result.push_back(' ');
            result.push_back(static_cast<char>(c - 'A' + 'a'));
        } else {
            result.push_back(c);
        }
    }
    return result;
}

std::string describeValueAt(const std::string& pointer, const json& value)
{
    try {
        const json::json_pointer path(pointer);
        std::string text = value.at(path).dump(-1, ' ', false, json::error_handler_t::replace);
        if (text.size() > 180)
            text = text.substr(0, 177) + "...";
        return text;
    } catch (const std::exception&) {
        return "(not present)";
    }
}

} // namespace zoza::gp
