// Saving GP5 files: the bytes written are always decoded first and must read
// back as the score being saved; they go through a temporary file that
// replaces the destination in one step, so a failure never leaves the
// destination half written.

#include <optional>

#include <QDir>
#include <QFileInfo>

#include "internal/archive_magic.h"
#include "library.h"
#include "atomic_file_write.h"
#include "comparison.h"
#include "document_release.h"
#include "gp5_stream.h"
#include "presave_checks.h"
#include "shown_text.h"

namespace zoza::gp {

namespace {

bool isDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::vector<std::string> pointerComponents(const std::string& pointer)
{
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (begin <= pointer.size()) {
        const std::size_t end = std::min(pointer.find('/', begin), pointer.size());
        if (end > begin)
            parts.push_back(pointer.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

// The 0-based index that follows the first component equal to name, or -1.
int indexAfter(const std::vector<std::string>& parts, const char* name)
{
    if (parts.size() < 2)
        return -1;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] != name)
            continue;
        const std::string& next = parts[i + 1];
        if (next.size() <= 9 && isDigits(next))
            return std::stoi(next);
        return -1;
    }
    return -1;
}

[[noreturn]] void throwMismatch(const json& source, const json& target, json* report)
{
    const json patch = json::diff(source, target);
    const json operation = patch.empty() ? json::object() : patch.at(0);
    const std::string pointer = operation.value("path", std::string());
    const std::vector<std::string> parts = pointerComponents(pointer);

    const int track = indexAfter(parts, "tracks");
    int bar = indexAfter(parts, "measures");
    if (bar < 0)
        bar = indexAfter(parts, "measureHeaders");
    const int voice = indexAfter(parts, "voices");
    const int beat = indexAfter(parts, "beats");
    const int note = indexAfter(parts, "notes");

    int string = -1;
    if (note >= 0) {
        try {
            if (track >= 0 && bar >= 0 && voice >= 0 && beat >= 0) {
                const json& n = source.at("tracks")
                                    .at(static_cast<std::size_t>(track))
                                    .at("measures")
                                    .at(static_cast<std::size_t>(bar))
                                    .at("voices")
                                    .at(static_cast<std::size_t>(voice))
                                    .at("beats")
                                    .at(static_cast<std::size_t>(beat))
                                    .at("notes")
                                    .at(static_cast<std::size_t>(note));
                string = intValue(n.at("string"));
            }
        } catch (const std::exception&) {
            string = -1;
        }
    }

    std::vector<std::string> pieces;
    if (track >= 0) {
        std::string piece = "Track " + std::to_string(track + 1);
        try {
            const json& tracks = source.at("tracks");
            if (static_cast<std::size_t>(track) < tracks.size()) {
                const json* name = findMember(tracks.at(static_cast<std::size_t>(track)), "name");
                const std::string text = name ? name->get<std::string>() : std::string();
                if (!text.empty())
                    piece += " (" + shownText(text).toStdString() + ")";
            }
        } catch (const std::exception&) {
        }
        pieces.push_back(piece);
    }
    if (bar >= 0)
        pieces.push_back("bar " + std::to_string(bar + 1));
    if (voice >= 0)
        pieces.push_back("voice " + std::to_string(voice + 1));
    if (beat >= 0)
        pieces.push_back("beat " + std::to_string(beat + 1));
    if (note >= 0)
        pieces.push_back(string > 0 ? "string " + std::to_string(string) : "note " + std::to_string(note + 1));
    std::string location;
    for (const std::string& piece : pieces)
        location += (location.empty() ? "" : ", ") + piece;
    if (location.empty())
        location = "Song settings";

    std::string property;
    if (parts.empty()) {
        property = "score data";
    } else {
        const std::string& last = parts.back();
        property = describePropertyKey(last);
        if (parts.size() >= 2) {
            const std::string& prev = parts[parts.size() - 2];
            if (last == "value") {
                if (prev == "duration")
                    property = "written note duration";
                else if (prev == "type")
                    property = "note or effect type";
                else if (prev == "tempo")
                    property = "tempo";
                else if (isDigits(prev) && note >= 0)
                    property = "fret / drum pitch";
                else
                    property = describePropertyKey(prev);
            } else if (isDigits(last)) {
                property = describePropertyKey(prev);
            }
        }
    }

    const std::string message =
        "Unable to save GP5 file. The saved data did not match the current score.\n\nLocation: " + location +
        "\nProperty: " + property + "\nIn the editor: " + describeValueAt(pointer, source) +
        "\nAfter GP5 encoding: " + describeValueAt(pointer, target) +
        "\n\nThe destination file was not changed. Your unsaved edits are still in the editor.";
    if (report) {
        *report = json{{"message", message}, {"path", pointer}, {"track", track}, {"bar", bar},
                       {"voice", voice},     {"beat", beat},    {"string", string}};
    }
    throw std::runtime_error(message);
}

// Names the file and the reason, and that nothing was lost.
std::string writeFailureMessage(const FileWriteResult& written, const QString& path)
{
    using Failure = FileWriteResult::Failure;
    const char* what = written.failure == Failure::Open     ? "Could not prepare GP5 save"
                       : written.failure == Failure::Commit ? "Could not commit GP5 save"
                                                            : "Could not write complete GP5 score";
    return std::string(what) + ": " + written.reason.toStdString() + "\nFile: " +
           QDir::toNativeSeparators(path).toStdString() +
           "\n\nThe destination file was not changed. Your unsaved edits are still in the editor.";
}

bool hashMatches(const json& expected, const QByteArray& bytes)
{
    return expected.get<std::string>() == sha256Hex(bytes);
}

// The file's bytes decoded and compared with the canonical song measure by
// measure as they are read, so that the read-back copy never holds more than
// a measure of the score beside it. `same` is false also when the comparison
// cannot tell; the caller then compares the whole read-back song.
struct ReadBack {
    json document; // without its measures
    bool same = false;
};

ReadBack readBackComparing(const QByteArray& bytes, const json& canonical)
{
    MeasureComparison comparison(canonical);
    ReadBack result;
    result.document = decodeGp5(bytes, [&comparison](std::size_t track, std::size_t bar, json&& measure) {
        comparison.measure(track, bar, std::move(measure));
    });
    result.same = comparison.same(result.document.at("song"));
    return result;
}

} // namespace

json saveFile(const json& document, const QString& path, const QString& openedPath, json* report)
{
    return saveFile(document, FilePlace(path), openedPath, report);
}

json saveFile(const json& document, const FilePlace& place, const QString& openedPath, json* report)
{
    const QString& path = place.path();
    if (report)
        *report = json::object();
    const SongChecks checks(document, true);
    checks.notePitches(report);
    require(path.endsWith(QStringLiteral(".gp5"), Qt::CaseInsensitive), "Scores can only be saved as .gp5 files");
    // A document whose notes are already in canonical order is compared in
    // place; only one that is not is copied into its canonical form.
    const std::optional<bool> walkedInOrder = checks.inCanonicalOrder();
    const bool inPlace = walkedInOrder ? *walkedInOrder : isInCanonicalOrder(document);
    const json sortedCopy = inPlace ? json() : normaliseForComparison(document);
    const json& canonical = inPlace ? document.at("song") : sortedCopy;

    const json* sourceHash = findMember(document, "sourceSha256");
    const bool savingOverOpened =
        !openedPath.isEmpty() && QFileInfo(openedPath).absoluteFilePath() == QFileInfo(path).absoluteFilePath();

    QByteArray bytes;
    std::string method;
    if (!openedPath.isEmpty()) {
        try {
            // Over the opened score, it is read where it is written.
            const QByteArray opened =
                savingOverOpened ? readScoreFileBytes(place) : readScoreFileBytes(openedPath);
            require(!sourceHash || hashMatches(*sourceHash, opened),
                    "The opened score changed on disk. Reopen it before saving.");
            if (!beginsWithArchiveMagic(opened) && readBackComparing(opened, canonical).same) {
                bytes = opened;
                method = "original-bytes";
            }
        } catch (const std::exception&) {
            // Saving over the opened file must not overwrite what another
            // program put there. Saving elsewhere ("Save As") is how the user
            // keeps their work when the opened file changed, vanished or no
            // longer decodes: there is then simply nothing to take over.
            if (savingOverOpened)
                throw;
        }
    }
    if (method.empty()) {
        checks.oneNotePerString(report);
        checks.gp5Beats(report);
        checkEncodable(document, &checks);
        bytes = writeGp5(document);
        method = "native-gp5-writer";
    }

    ReadBack readBack = readBackComparing(bytes, canonical);
    const json sha256 = readBack.document.at("sourceSha256");
    const json version = readBack.document.at("song").at("versionTuple");
    if (!readBack.same) {
        // The whole read-back song, for the comparison that decides and for
        // the place of the first difference.
        const json readCanonical = normaliseForComparison(decode(bytes));
        if (!sameSongExceptVersion(readCanonical, canonical))
            throwMismatch(inPlace ? normaliseForComparison(document) : sortedCopy, readCanonical, report);
    }

    FileWriteOptions options;
    options.beforeCommit = [&] {
        if (savingOverOpened && sourceHash) {
            require(hashMatches(*sourceHash, readScoreFileBytes(place)),
                    "The destination changed on disk. Reopen it or use Save As.");
        }
    };
    const FileWriteResult written = writeFileAtomically(place, bytes, options);
    if (!written)
        throw std::runtime_error(writeFailureMessage(written, path));

    // The read-back copy holds every bar header: it is freed on a worker so
    // that a save from the interface thread does not wait for that.
    dropInBackground(std::move(readBack.document));
    return json{{"sha256", sha256},
                {"version", version},
                {"verified", true},
                {"method", method},
                {"bytes", bytes.size()}};
}

} // namespace zoza::gp
