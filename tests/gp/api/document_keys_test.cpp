// The member names of the document-access module against the default
// objects, and every member name the libraries' sources use against the
// module: a misspelt or invented key fails here instead of reading as absent.

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "document_access.h"
#include "old_files.h"

namespace {

using zoza::Json;

// What a kind's members are checked against: its default object, or for the
// kinds without one an object that has them.
const Json& exemplarOf(const std::string& kind)
{
    static const Json document = zoza::gp::decode(zoza::test::gp510File());
    if (kind == "Document")
        return document;
    if (kind == "Color")
        return zoza::typeTemplates().at("Track").at("color");
    if (kind == "Enumeration")
        return zoza::typeTemplates().at("Beat").at("status");
    return zoza::typeTemplates().at(kind);
}

TEST(DocumentKeys, EveryNameIsAMemberOfItsKindOrListedAsOptional)
{
    std::set<std::pair<std::string, std::string>> named;
    for (const auto& member : zoza::doc::documentMembers()) {
        SCOPED_TRACE(std::string(member.kind) + "." + member.name);
        EXPECT_TRUE(exemplarOf(member.kind).contains(member.name));
        named.insert({member.kind, member.name});
    }
    for (const auto& member : zoza::doc::optionalMembers()) {
        SCOPED_TRACE(std::string(member.kind) + "." + member.name);
        // The top level has no default object; a decoded one carries its hash.
        if (member.kind != std::string("Document")) {
            EXPECT_FALSE(exemplarOf(member.kind).contains(member.name)) << "optional, yet in the default object";
        }
        EXPECT_FALSE(named.count({member.kind, member.name})) << "both a member and optional";
    }
    // And the other way: every member of every default object has its name.
    for (const auto& [kind, object] : zoza::typeTemplates().items()) {
        for (const auto& [name, value] : object.items()) {
            if (name != zoza::doc::typeTag) {
                EXPECT_TRUE(named.count({kind, name})) << kind << "." << name << " has no constant";
            }
        }
    }
    EXPECT_EQ(named.size(), zoza::doc::documentMembers().size()) << "a name listed twice";
}

// Member names written as string literals in member accesses of the
// libraries that handle score documents.
std::map<std::string, std::string> literalKeysInSources()
{
    static const std::regex access(
        R"re((?:\[|\.at\(|\.value\(|\.contains\(|\.find\(|\.erase\(|\.count\(|)re"
        R"re((?:intAt|findMember|sizeAt|isNullOrAbsent|memberFlag|boolField|textField|intByteTextField|int32Field|int8Field)\([^,()]*,\s*))re"
        R"re("([$_A-Za-z][A-Za-z0-9_]*)")re");
    std::map<std::string, std::string> found; // key: first place
    const std::filesystem::path root(ZOZA_SOURCE_DIR);
    for (const char* folder : {"gp", "app/score", "app/playback", "app/render", "app/midifile", "app/music"}) {
        if (!std::filesystem::exists(root / folder))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            // The chord, scale and tuning libraries kept in the settings are
            // JSON of their own, not score documents.
            if (entry.path().filename() == "music_libraries.cpp")
                continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const auto text = line.find_first_not_of(" \t");
                if (text != std::string::npos && line.compare(text, 2, "//") == 0)
                    continue;
                for (std::sregex_iterator it(line.begin(), line.end(), access), end; it != end; ++it)
                    found.emplace((*it)[1].str(), entry.path().lexically_relative(root).string() + ":" +
                                                      std::to_string(number));
            }
        }
    }
    return found;
}

TEST(DocumentKeys, EveryKeyTheSourcesUseIsNamed)
{
    // The kinds themselves key the table of default objects.
    std::set<std::string> known = {zoza::doc::typeTag};
    for (const auto& [kind, object] : zoza::typeTemplates().items())
        known.insert(kind);
    for (const auto& list : {zoza::doc::documentMembers(), zoza::doc::optionalMembers(),
                             zoza::doc::otherShapeMembers()}) {
        for (const auto& member : list)
            known.insert(member.name);
    }
    const auto used = literalKeysInSources();
    EXPECT_GT(used.size(), 100u) << "the scan found too little to be looking at the sources";
    for (const auto& [key, place] : used)
        EXPECT_TRUE(known.count(key)) << "\"" << key << "\" at " << place
                                      << " is neither in the default objects nor listed in document_access.h";
}

} // namespace
