#pragma once

// The small Songsterr songs of tests/songsterr/songs: one file per feature
// family, {"meta": <song metadata>, "tracks": [<track notation>...]}.

#include <QFile>
#include <QString>

#include <stdexcept>
#include <string>
#include <vector>

#include "zoza_json.h"

namespace songsterr_test {

inline zoza::Json songFile(const char* name)
{
    QFile file(QStringLiteral(ZOZA_SOURCE_DIR "/tests/songsterr/songs/") + QString::fromLatin1(name) +
               QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing test song ") + name);
    const QByteArray bytes = file.readAll();
    return zoza::Json::parse(bytes.constBegin(), bytes.constEnd());
}

inline std::vector<zoza::Json> trackList(const zoza::Json& song)
{
    return std::vector<zoza::Json>(song.at("tracks").begin(), song.at("tracks").end());
}

} // namespace songsterr_test
