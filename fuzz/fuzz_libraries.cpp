// The user libraries: the chord library as the chord dialog shows it (the
// list painted with its diagrams), the tuning library as the track dialogs,
// the MIDI import and the score's tuning legend read it, and instrument patch
// files. The first byte of an input picks the library ('c', 't' or 'p'), the
// rest is its stored text. Reading a library never throws: an exception
// escaping here is a finding.

#include "fuzz_application.h"
#include "fuzz_support.h"

#include <QFile>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>

#include <exception>

#include "chord_diagram_dialog.h"
#include "chords.h"
#include "music_libraries.h"
#include "patch_library.h"
#include "stored_library.h"
#include "tuning_library.h"

namespace {

QTemporaryDir* folder = nullptr;

QString settingsFile()
{
    return folder->filePath(QStringLiteral("settings.ini"));
}

void store(const QString& key, const QByteArray& text)
{
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.clear();
        settings.setValue(key, QString::fromUtf8(text));
    }
    zoza::forgetStoredLibrary(settingsFile(), key);
}

const std::vector<int> standard{64, 59, 55, 50, 45, 40};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zoza::fuzz::makeApplication();
    folder = new QTemporaryDir;
    return 0;
}

std::vector<FuzzSeed> zozaFuzzSeeds()
{
    zoza::Json barre = zoza::chords::namedChordObject("F", 6);
    barre["strings"] = {1, 1, 2, 3, 3, 1};
    const zoza::Json chords = zoza::Json::array(
        {zoza::chords::namedChordObject("Amin", 6), barre, zoza::chords::newChordObject(7)});
    const zoza::Json tunings = zoza::Json::array({
        {{"name", "Open G"}, {"values", {62, 59, 55, 50, 43, 38}}, {"scoreLabel", "Open G"}},
        {{"name", "Bass"}, {"values", {43, 38, 33, 28}}},
    });
    QFile patch(QStringLiteral(ZOZA_SOURCE_DIR "/assets/gpp/General MIDI.gpp"));
    patch.open(QIODevice::ReadOnly);
    return {
        {"chords", "c" + QByteArray::fromStdString(chords.dump())},
        {"tunings", "t" + QByteArray::fromStdString(tunings.dump())},
        {"patch", "p" + patch.readAll()},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray text = zoza::fuzz::bytesOf(data + 1, size - 1);
    switch (data[0]) {
    case 'c': {
        store(QStringLiteral("Chords/Library"), text);
        ChordDiagramDialog dialog(nullptr, 6, nullptr, standard, 0, zoza::Json::array(), settingsFile(), 24, 0);
        dialog.libraryList->grab();
        for (int row = 0; row < dialog.libraryList->count(); ++row)
            emit dialog.libraryList->itemClicked(dialog.libraryList->item(row));
        break;
    }
    case 't': {
        store(QStringLiteral("Tunings/Library"), text);
        const zoza::Json library = zoza::loadTuningLibrary(settingsFile());
        zoza::tuningLibraryUnreadable(settingsFile());
        for (const zoza::Json& entry : library)
            zoza::tuningScoreLabel(entry.at("values").get<std::vector<int>>(), {}, library);
        zoza::tuningScoreLabel(standard, {}, library);
        break;
    }
    case 'p':
        try {
            readPatchFile(text);
        } catch (const std::runtime_error&) {
        }
        break;
    default:
        break;
    }
    return 0;
}
