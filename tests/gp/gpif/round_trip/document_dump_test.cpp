// The project's JSON type keeps object members in a sorted array instead of a
// tree; what it writes must not change. Decoded documents of every file
// version, and hand-written texts, dump to the same text as through the JSON
// library's default type, and diffs between documents are the same patches.

#include "gp/api/old_files.h"
#include "gp/gpif/gpif_fixture.h"

#include "library.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// The library's default type, as the reference for every text.
using Reference = nlohmann::json;

QByteArray withVersion(QByteArray file, const char* version)
{
    file.replace(1, 24, version);
    return file;
}

QByteArray gp7Bytes()
{
    Gpif g;
    g.score = "<Title>Dump</Title><Artist>Zeta \xC3\xA9t\xC3\xA9</Artist>";
    g.track(guitarTrack("Lead"));
    g.track(drumTrack("Kit"));
    const int quarter = g.rhythm("Quarter");
    const QList<int> lead = {g.beat(quarter, {g.note(fretNote(0, 3)), g.note(fretNote(2, 5))}),
                             g.beat(quarter, {g.note(fretNote(1, 7))}, "<Dynamic>PP</Dynamic>"),
                             g.beat(g.rhythm("Half"), {})};
    const QList<int> kit = {g.beat(g.rhythm("Whole"), {})};
    g.masterBar({g.bar({g.voice(lead)}), g.bar({g.voice(kit)})}, "<Section><Text>A</Text></Section>");
    return zipOf(g.xml());
}

struct Source {
    const char* name;
    QByteArray bytes;
};

std::vector<Source> everyVersion()
{
    const QByteArray gp7 = gp7Bytes();
    const QByteArray xml = [] {
        Gpif g;
        g.track(guitarTrack("Solo"));
        g.masterBar({g.bar({g.voice({g.beat(g.rhythm("Whole"), {g.note(fretNote(3, 9))})})})});
        return g.xml();
    }();
    return {
        {"GP3", zoza::test::gp3File()},
        {"GP4.00", withVersion(zoza::test::gp406File(), "FICHIER ZORORO PRO v4.00")},
        {"GP4.06", zoza::test::gp406File()},
        {"GP5.00", zoza::gp::encode(zoza::test::makeDocument(3, 2, {5, 0, 0}))},
        {"GP5.10", zoza::test::gp510File()},
        {"GP7", gp7},
        {"GPX", bcfzPack(bcfsWithFiles({{"score.gpif", xml}}))},
    };
}

TEST(DocumentDump, EveryVersionDumpsAsTheLibraryDefaultTypeDoes)
{
    for (const Source& source : everyVersion()) {
        SCOPED_TRACE(source.name);
        const json document = zoza::gp::decode(source.bytes);
        const Reference reference(document);
        EXPECT_EQ(document.dump(), reference.dump());
        EXPECT_EQ(document.dump(2), reference.dump(2));
        // And back: the reference text parses into an equal document.
        EXPECT_EQ(json::parse(reference.dump()), document);

        // A diff against an edited copy is the same patch, and applies.
        json edited = document;
        edited["song"]["title"] = "Edited";
        edited["song"]["tracks"][0]["measures"][0]["voices"][0]["beats"][0]["notes"] = json::array();
        edited["song"]["zzz"] = 1;
        edited["song"].erase("tempo");
        const json patch = json::diff(document, edited);
        EXPECT_EQ(patch.dump(), Reference::diff(reference, Reference(edited)).dump());
        EXPECT_EQ(document.patch(patch), edited);
    }
}

TEST(DocumentDump, KeyOrderIsByteWiseWhateverTheInputOrder)
{
    // Upper case before lower case, a prefix before its extensions, the empty
    // key first, multi-byte UTF-8 after ASCII, "$" and "_" where their bytes
    // put them; the last of duplicate keys wins.
    const char* text = R"({"b":1,"ab":2,"a":3,"B":4,"":5,"_x":6,"$type":"T","\u00e9":7,"a\u0000b":8,"b":9,)"
                       R"("z":{"y":[{"d":1,"c":2}],"x":null},"A":1.5,"aa":-1})";
    const json parsed = json::parse(text);
    const Reference reference = Reference::parse(text);
    EXPECT_EQ(parsed.dump(), reference.dump());
    EXPECT_EQ(parsed.at("b"), 9);

    // Built member by member in scattered order, then with members erased.
    json built = json::object();
    Reference expected = Reference::object();
    for (const char* key : {"m", "c", "x", "a", "mm", "b", "m", "", "Z"}) {
        built[key] = std::string(key);
        expected[key] = std::string(key);
    }
    EXPECT_EQ(built.dump(), expected.dump());
    // Every member is found by its own key, whatever it shares with its
    // neighbours; keys that share a first byte or a prefix with one are not.
    for (const char* key : {"m", "c", "x", "a", "mm", "b", "", "Z"})
        EXPECT_EQ(built.at(key), key) << key;
    for (const char* key : {"mx", "m\xC3\xA9", "aa", "Za", "\xC3\xA9", "M"})
        EXPECT_FALSE(built.contains(key)) << key;
    EXPECT_EQ(parsed.at("\xC3\xA9"), 7);
    EXPECT_EQ(parsed.at(std::string("a\0b", 3)), 8);
    EXPECT_FALSE(parsed.contains(std::string("a\0c", 3)));
    for (const char* key : {"a", "zz", "Z", "mm"}) {
        EXPECT_EQ(built.erase(key), expected.erase(key));
    }
    EXPECT_EQ(built.dump(), expected.dump());
    EXPECT_EQ(built.size(), expected.size());
    EXPECT_EQ(json::parse(expected.dump()), built);
}

TEST(DocumentDump, ComparisonsFollowTheLibraryDefaultType)
{
    const std::vector<const char*> texts = {R"({})", R"({"a":1})", R"({"a":2})", R"({"b":0})",
                                            R"({"a":1,"b":0})", R"({"a":1.0})", R"([{"a":1},{"a":null}])"};
    for (const char* left : texts) {
        for (const char* right : texts) {
            SCOPED_TRACE(std::string(left) + " vs " + right);
            const json a = json::parse(left), b = json::parse(right);
            const Reference ra = Reference::parse(left), rb = Reference::parse(right);
            EXPECT_EQ(a == b, ra == rb);
            EXPECT_EQ(a < b, ra < rb);
        }
    }
}

} // namespace
