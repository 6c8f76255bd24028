#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <QByteArray>

#include "presave_checks.h"
#include "sha256.h"
#include "zoza_json.h"

namespace zoza::gp {

// True for the leading bytes of the archive formats that the library reads
// but does not write: "PK" (ZIP), "BCFS" and "BCFZ" (the older container).
bool beginsWithArchiveMagic(const QByteArray& bytes);

// encode in two steps, for saveFile, which has run the note checks itself:
// the refusals of encode (the note checks only when it is not given the
// checks of the document it made), then the writing.
void checkEncodable(const zoza::Json& document, const SongChecks* checked);
QByteArray writeGp5(const zoza::Json& document);

// decode of a file that is not an archive, each measure handed to `measures`
// (track, bar, measure) as it is read instead of being kept in its track
// (Gp5Stream::measureSink); without `measures`, decode itself.
using MeasureSink = std::function<void(std::size_t, std::size_t, zoza::Json&&)>;
zoza::Json decodeGp5(const QByteArray& bytes, MeasureSink measures);

} // namespace zoza::gp
