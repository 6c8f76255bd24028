// A downloaded Songsterr song: the song's metadata and the notation of each of
// its tracks (the parts of one input), each read as the browser reads a reply,
// then converted into a score document and compiled.

#include "fuzz_support.h"

#include <QDir>
#include <QFile>

#include <exception>

#include "compile_score.h"
#include "songsterr_readers.h"
#include "songsterr_song.h"

std::vector<FuzzSeed> zozaFuzzSeeds()
{
    // The test songs, {"meta": ..., "tracks": [...]}, as metadata and tracks.
    std::vector<FuzzSeed> seeds;
    const QDir folder(QStringLiteral(ZOZA_SOURCE_DIR "/tests/songsterr/songs"));
    for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const zoza::Json song = zoza::parseSongsterrJson(file.readAll());
        std::vector<QByteArray> parts{QByteArray::fromStdString(song.at("meta").dump())};
        for (const zoza::Json& track : song.at("tracks"))
            parts.push_back(QByteArray::fromStdString(track.dump()));
        seeds.push_back({info.completeBaseName().toStdString(), zoza::fuzz::joinParts(parts)});
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const std::vector<QByteArray> parts = zoza::fuzz::inputParts(zoza::fuzz::bytesOf(data, size));
        const zoza::Json metadata = zoza::parseSongsterrJson(parts.front());
        std::vector<zoza::Json> tracks;
        for (size_t i = 1; i < parts.size(); ++i)
            tracks.push_back(zoza::parseSongsterrJson(parts[i]));
        zoza::compileScore(zoza::convertSongsterrSong(metadata, tracks));
    } catch (const std::exception&) {
    }
    return 0;
}
