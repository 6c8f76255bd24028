/*
 * Fixes the content of a freshly created score: its top-level members, song defaults, and a single
 * six-string track with one measure of two empty voices. Each document is built from the shared
 * type templates, so the last test also makes sure that neither callers nor the function itself
 * alter them.
 */
#include "new_score.h"
#include "default_objects.h"

#include <gtest/gtest.h>

using json = zoza::Json;

TEST(NewScoreDocument, TopLevelAndSong)
{
    const json document = zoza::newScoreDocument();
    EXPECT_EQ(document["schema"], "zoza.score");
    EXPECT_EQ(document["schemaVersion"], 2);
    EXPECT_EQ(document["sourceVersion"], "FICHIER ZORORO PRO v5.10");
    EXPECT_FALSE(document.contains("sourceSha256"));
    EXPECT_FALSE(document.contains("importNotices"));
    // Together with the checks above, this rules out any member besides schema, schemaVersion,
    // sourceVersion and song.
    EXPECT_EQ(document.size(), 4u);

    const json& song = document["song"];
    EXPECT_EQ(song["pageSetup"]["headerAndFooter"], json(511));
    // JSON numbers compare equal across integer and floating-point types, so the stored type needs
    // its own check.
    EXPECT_TRUE(song["pageSetup"]["headerAndFooter"].is_number_integer());
    EXPECT_EQ(song["title"], "Untitled");
    EXPECT_EQ(song["versionTuple"], json::array({5, 1, 0}));
    EXPECT_EQ(song["masterEffect"]["volume"], 100);
    EXPECT_EQ(song["tempo"], 120);
    ASSERT_EQ(song["measureHeaders"].size(), 1u);
    EXPECT_EQ(song["measureHeaders"][0], zoza::templateFor("MeasureHeader"));
}

TEST(NewScoreDocument, OneStandardGuitarTrackWithOneEmptyMeasure)
{
    const json document = zoza::newScoreDocument();
    ASSERT_EQ(document["song"]["tracks"].size(), 1u);
    const json& track = document["song"]["tracks"][0];
    EXPECT_EQ(track["name"], "Zororo");
    EXPECT_EQ(track["number"], 1);
    EXPECT_EQ(track["port"], 1);
    EXPECT_EQ(track["channel"]["channel"], 0);
    EXPECT_EQ(track["channel"]["effectChannel"], 1);
    EXPECT_EQ(track["channel"]["instrument"], 30);
    EXPECT_EQ(track["clefTranspose"], 0);
    EXPECT_EQ(track["clefTransposeSecondary"], 0);

    // Strings are numbered from 1, beginning with the highest pitch.
    const int tuning[] = {64, 59, 55, 50, 45, 40};
    ASSERT_EQ(track["strings"].size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(track["strings"][i]["$type"], "ZororoString");
        EXPECT_EQ(track["strings"][i]["number"], i + 1);
        EXPECT_EQ(track["strings"][i]["value"], tuning[i]);
    }
    ASSERT_EQ(track["measures"].size(), 1u);
    const json& measure = track["measures"][0];
    EXPECT_EQ(measure["headerIndex"], 0);
    ASSERT_EQ(measure["voices"].size(), 2u);
    EXPECT_TRUE(measure["voices"][0]["beats"].empty());
    EXPECT_TRUE(measure["voices"][1]["beats"].empty());
}

TEST(NewScoreDocument, EachCallIsANewValue)
{
    json a = zoza::newScoreDocument();
    a["song"]["title"] = "Changed";
    EXPECT_EQ(zoza::newScoreDocument()["song"]["title"], "Untitled");
    // The title "Untitled" must be set on a copy: the Song template itself keeps its empty title.
    EXPECT_EQ(zoza::typeTemplates()["Song"]["title"], "");
}
