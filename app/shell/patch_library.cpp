#include "patch_library.h"

#include "atomic_file_write.h"
#include "regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <optional>
#include <stdexcept>

namespace {

constexpr int programCount = 128;

QString decodePatchText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// Reads a patch file without trusting it: only a regular file is opened (a
// pipe or a device would block or never end), and its size is checked
// before anything is read; at most one byte more than a patch may hold is
// read, in case it grew meanwhile. Nothing when it is not a readable regular
// file; throws "Patch file is too large." for a larger one.
std::optional<QByteArray> readPatchBytes(const QString& path)
{
    QFile file;
    if (zoza::openRegularFile(file, path))
        return std::nullopt;
    if (file.size() > maxPatchFileBytes)
        throw std::runtime_error("Patch file is too large.");
    return file.read(maxPatchFileBytes + 1);
}

} // namespace

QStringList readPatchFile(const QByteArray& bytes)
{
    if (bytes.size() > maxPatchFileBytes)
        throw std::runtime_error("Patch file is too large.");
    QString text = decodePatchText(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() != programCount)
        throw std::runtime_error(
            "A GP5 patch file must contain exactly 128 lines, one name per MIDI program.");
    for (int i = 0; i < lines.size(); ++i) {
        lines[i] = lines[i].trimmed();
        if (lines[i].isEmpty())
            lines[i] = QStringLiteral("Program %1").arg(i + 1);
    }
    return lines;
}

PatchLibrary::PatchLibrary(const QString& assetsDir, const QString& settingsFile)
    : userPatchFolder(QFileInfo(settingsFile).absolutePath() + QStringLiteral("/gpp"))
{
    const std::optional<QByteArray> bytes =
        readPatchBytes(assetsDir + QStringLiteral("gpp/General MIDI.gpp"));
    if (!bytes)
        throw std::runtime_error("General MIDI patch file is missing.");
    setPatch(generalMidiPatch, readPatchFile(*bytes));
    scanUserFolder(assetsDir + QStringLiteral("gpp"));
    scanUserFolder(userPatchFolder);
}

const QStringList& PatchLibrary::find(const QString& name) const
{
    for (const InstrumentPatch& patch : patchList) {
        if (patch.name == name)
            return patch.programs;
    }
    return patchList.first().programs;
}

void PatchLibrary::setPatch(const QString& name, QStringList programs)
{
    for (InstrumentPatch& patch : patchList) {
        if (patch.name == name) {
            patch.programs = std::move(programs);
            return;
        }
    }
    patchList.append({name, std::move(programs)});
}

void PatchLibrary::scanUserFolder(const QString& folder)
{
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.gpp")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : files) {
        try {
            const std::optional<QByteArray> bytes = readPatchBytes(info.filePath());
            if (bytes)
                setPatch(info.completeBaseName(), readPatchFile(*bytes));
        } catch (const std::exception&) {
            // A damaged user patch is left out; the others still load.
        }
    }
}

QString PatchLibrary::importPatchFile(const QString& path)
{
    const std::optional<QByteArray> read = readPatchBytes(path);
    if (!read)
        throw std::runtime_error("Could not read the patch file.");
    const QByteArray& bytes = *read;
    QStringList programs = readPatchFile(bytes);

    QString base = QFileInfo(path).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("Custom");
    QString candidate = base;
    for (int n = 2;; ++n) {
        const InstrumentPatch* existing = nullptr;
        for (const InstrumentPatch& patch : patchList) {
            if (patch.name == candidate)
                existing = &patch;
        }
        if (!existing)
            break;
        if (existing->programs == programs)
            return candidate;
        candidate = base + QStringLiteral(" (%1)").arg(n);
    }

    // The patch folder and the files in it are the program's own: never
    // made in a read-only folder, and a link in their place is not followed.
    const zoza::OwnFolder folder(userPatchFolder);
    if (!folder.isOpen())
        throw std::runtime_error("Could not create the patch folder: " + folder.reason().toStdString());
    if (const zoza::FileWriteResult written =
            zoza::writeFileAtomically(folder.place(candidate + QStringLiteral(".gpp")), bytes);
        !written)
        throw std::runtime_error(written.message("Could not save the patch file"));
    setPatch(candidate, std::move(programs));
    return candidate;
}
