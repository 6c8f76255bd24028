/*
 * Converts between score bytes and score documents, and reads the bytes from disk. Decoding checks
 * the size, then sends archives to their importer and everything else to a Gp5Stream reader.
 * Encoding runs its refusals before the writer starts, so a refused document yields no bytes.
 * Gp5Stream::song does both directions, filling a template song when reading and taking a song
 * apart when writing. File reading is a separate step before decoding, and both path forms share
 * one helper.
 */
#include "library.h"

#include <functional>
#include <optional>

#include <QFile>

#include "atomic_file_write.h"
#include "default_objects.h"
#include "gp5_stream.h"
#include "internal/archive_magic.h"
#include "open_account.h"
#include "open_gp_archive.h"
#include "presave_checks.h"
#include "read_failure.h"
#include "regular_file.h"
#include "score_limits.h"

namespace zoza::gp {

namespace {

// Beats of every track, measure and voice, as far as the song tree has them.
template <typename Visit>
void forEachBeat(const zoza::Json& song, Visit visit)
{
    // A missing or non-array level is skipped instead of throwing, so a track without measures
    // yields no visits and the next track is still walked.
    const zoza::Json* tracks = findMember(song, "tracks");
    if (!tracks || !tracks->is_array())
        return;
    for (const auto& track : *tracks) {
        const zoza::Json* measures = findMember(track, "measures");
        if (!measures || !measures->is_array())
            continue;
        for (const auto& measure : *measures) {
            const zoza::Json* voices = findMember(measure, "voices");
            if (!voices || !voices->is_array())
                continue;
            for (const auto& voice : *voices) {
                const zoza::Json* beats = findMember(voice, "beats");
                if (!beats || !beats->is_array())
                    continue;
                for (const auto& beat : *beats)
                    visit(beat);
            }
        }
    }
}

bool hasUnalignedMixEvent(const zoza::Json& song, const SongChecks& checks)
{
    // An empty optional means the checks hold no answer, and only then are the beats walked here.
    if (const std::optional<bool> walked = checks.unalignedMixEvent())
        return *walked;
    bool found = false;
    // Once one beat matches, the short circuit spares the test for the rest. The gp:: prefix is
    // needed because this function's own name hides the per-beat one.
    forEachBeat(song, [&](const zoza::Json& beat) { found = found || gp::hasUnalignedMixEvent(beat); });
    return found;
}

} // namespace

bool beginsWithArchiveMagic(const QByteArray& bytes)
{
    return bytes.startsWith("PK") || bytes.startsWith("BCFS") || bytes.startsWith("BCFZ");
}

zoza::Json decode(const QByteArray& bytes)
{
    require(bytes.size() <= maxScoreFileBytes, ReadFailureKind::TooLarge, "Score exceeds 128 MB limit");
    try {
        // The document is built whole here and freed whole later.
        const JsonArenaScope buildingDocument;
        if (beginsWithArchiveMagic(bytes))
            return openGpArchive(bytes);
        // The account is given the input's size. The null sink leaves each measure in its track.
        return readUnderAccount(bytes.size(), [&bytes] { return decodeGp5(bytes, nullptr); });
    } catch (const std::bad_alloc&) {
        // What was built is freed by now. The file asked for more than the
        // memory holds, whatever its content: not damaged, too large here.
        fail(ReadFailureKind::TooLarge, "Not enough memory to read the score");
    }
}

zoza::Json decodeGp5(const QByteArray& bytes, MeasureSink measures)
{
    // Repeated from decode because saveFile's read-back calls this function directly.
    require(bytes.size() <= maxScoreFileBytes, ReadFailureKind::TooLarge, "Score exceeds 128 MB limit");
    const JsonArenaScope buildingDocument;
    Gp5Stream stream = Gp5Stream::reader(bytes);
    // Must be set before song() runs, since measures are handed over during that call.
    stream.measureSink = std::move(measures);
    zoza::Json song = templateFor("Song");
    // Until the version header is read, nothing says that the bytes were
    // meant to be a score at all.
    return readWithKind(
        [&stream] { return stream.versionKnown ? ReadFailureKind::Damaged : ReadFailureKind::NotAScore; },
        [&] { return stream.song(song); });
}

QByteArray encode(const zoza::Json& document)
{
    checkEncodable(document, nullptr);
    return writeGp5(document);
}

void checkEncodable(const zoza::Json& document, const SongChecks* checked)
{
    const zoza::Json& tracks = document.at("song").at("tracks");
    for (const auto& track : tracks) {
        const zoza::Json* strings = findMember(track, "strings");
        // Seven strings pass and eight are refused; a track with no strings member passes too.
        require(!(strings && (strings->is_array() || strings->is_object()) && strings->size() > 7),
                "GP5 supports at most seven strings per track. This score has an extended-range track. Modify the "
                "track to use at most seven strings before saving. The existing file has not been changed.");
    }
    std::optional<SongChecks> own;
    // emplace returns a reference into own, so own has to outlive checks.
    const SongChecks& checks = checked ? *checked : own.emplace(document);
    require(!hasUnalignedMixEvent(document.at("song"), checks),
            "An imported Mix Table event occurs between beats and cannot be saved in GP5. Open that event and "
            "confirm it to align it to its beat, or delete it, before saving. The existing file has not been "
            "changed.");
    // A caller that passes its checks must have run these three itself, as saveFile does with its
    // report.
    if (!checked) {
        checks.oneNotePerString(nullptr);
        checks.gp5Beats(nullptr);
        checks.notePitches(nullptr);
    }
    require(document.at("schema") == "zoza.score" && document.at("schemaVersion") == 2, "Unsupported score model");
}

QByteArray writeGp5(const zoza::Json& document)
{
    Gp5Stream stream = Gp5Stream::writer();
    const zoza::Json& source = document.at("song");
    // Holds the song without its two big lists, which the stream takes from source, so they are
    // not copied. With versionTuple, measureHeaders and tracks present, only versionTuple is
    // copied.
    zoza::Json own;
    if (source.is_object()) {
        own = zoza::Json::object();
        for (auto it = source.begin(); it != source.end(); ++it) {
            if (it.key() != "measureHeaders" && it.key() != "tracks")
                own[it.key()] = it.value();
        }
    } else {
        // Iterator keys exist only for objects, so any other value is handed on whole.
        own = source;
    }
    stream.song(own, &source);
    return stream.written();
}

namespace {

QByteArray readScoreFile(const std::function<std::optional<FileOpenFailure>(QFile&)>& open)
{
    // Opening, reading and closing may wait for good on a stalled mount.
    const OutsideLoad waiting;
    // Declared after waiting, so the file is closed before the wait ends.
    QFile file;
    if (const std::optional<FileOpenFailure> failure = open(file))
        fail(failure->kind, "Could not open score: " + failure->reason.toStdString());
    // Tested before readAll so that an oversized file is not loaded into memory.
    require(file.size() <= maxScoreFileBytes, ReadFailureKind::TooLarge, "Score exceeds 128 MB limit");
    QByteArray bytes = file.readAll();
    // readAll returns what it got even when it fails midway; without this test a cut-off file
    // would pass as whole.
    require(file.error() == QFileDevice::NoError, ReadFailureKind::Unreadable,
            "Could not read complete score");
    return bytes;
}

} // namespace

QByteArray readScoreFileBytes(const QString& path)
{
    return readScoreFile([&path](QFile& file) { return openRegularFile(file, path); });
}

QByteArray readScoreFileBytes(const FilePlace& place)
{
    return readScoreFile([&place](QFile& file) -> std::optional<FileOpenFailure> {
        if (!place.isOpen())
            return FileOpenFailure{ReadFailureKind::Unreadable, place.reason()};
        return openRegularFileIn(file, place.folder(), place.name());
    });
}

zoza::Json readFile(const QString& path)
{
    // The wait ends when the bytes are returned, so decoding counts as load work again.
    return decode(readScoreFileBytes(path));
}

} // namespace zoza::gp
