// A MIDI file through the import: read, shown in the import dialog with its
// default choices (which checks every track's fit), converted on Import and
// compiled. Every failure must be a refusal with a message.

#include "fuzz_application.h"
#include "fuzz_support.h"

#include <QTemporaryDir>

#include <exception>

#include "compile_score.h"
#include "midi_import_dialog.h"
#include "midi_reader.h"
#include "midifile/midi_bytes.h"
#include "new_score.h"

namespace {

QTemporaryDir* folder = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zoza::fuzz::makeApplication();
    folder = new QTemporaryDir;
    return 0;
}

std::vector<FuzzSeed> zozaFuzzSeeds()
{
    using miditest::Track;
    Track tempoMap;
    tempoMap.name("Tempo").tempo(0, 500000).timeSignature(0, 3, 2).tempo(1440, 400000).timeSignature(1440, 6, 3).end();
    Track guitar;
    guitar.name("Guitar").program(0, 0, 27);
    for (int i = 0; i < 12; ++i)
        guitar.on(i == 0 ? 0 : 0, 0, 40 + i * 2).on(0, 0, 47 + i).off(240, 0, 40 + i * 2).off(120, 0, 47 + i);
    guitar.end();
    Track bass;
    bass.name("Bass").program(0, 1, 33).on(0, 1, 28).off(960, 1, 28).on(0, 1, 31).off(1920, 1, 31).end();
    Track drums;
    drums.name("Drums");
    for (int i = 0; i < 8; ++i)
        drums.on(0, 9, 36).on(0, 9, 42).off(120, 9, 36).off(0, 9, 42);
    drums.end();

    // Tracks of one long drum note each: many bars from a few bytes.
    std::vector<Track> longDrums(4);
    for (Track& t : longDrums)
        t.on(0, 9, 38).off(0x3FFFFF, 9, 38).end();

    return {
        {"band.mid", miditest::file(1, 480, {tempoMap, guitar, bass, drums})},
        {"format0.mid", miditest::file(0, 96, {Track(guitar)})},
        {"long-drums.mid", miditest::file(1, 96, longDrums)},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zoza::midiImport::MidiFile file;
    try {
        file = zoza::midiImport::readMidiFile(zoza::fuzz::bytesOf(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    zoza::dialogs::MidiImport dialog(std::move(file), zoza::newScoreDocument(), {},
                                     folder->filePath(QStringLiteral("settings.ini")), nullptr);
    dialog.accept();
    if (!dialog.importedDocument.is_null()) {
        try {
            zoza::compileScore(std::move(dialog.importedDocument));
        } catch (const std::exception&) {
        }
    }
    return 0;
}
