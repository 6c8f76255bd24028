// The scale commands: the scales window and the scale detection window, which
// put a scale on the instrument views, and the scale preview they play; the
// keyboard view's scale state as they leave it, stored in the settings file.

#include "instrument_views.h"

#include "compiled_score.h"
#include "document_access.h"
#include "editing_targets.h"
#include "scale_detection_dialog.h"
#include "scales_dialog.h"
#include "score_page.h"
#include "sequence.h"
#include "settings_file.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

namespace doc = zoza::doc;

// Takes a scale from the scales window or the detection window into the keyboard view and plays
// scales as MIDI. The callbacks of both windows set keyboardMode, the root and the scale first and
// then call applyKeyboardScale, which only spreads and saves what it finds there. Detection can be
// opened from within the scales window; its result goes to the view first and then back to that
// window. A preview is built as a whole sequence and handed to the player, after the earlier one
// is stopped.
constexpr int beatAndScaleMode = 5;
constexpr int previewTicks = 480; // an eighth note at 120 bpm: 250 ms
constexpr int previewVelocity = 95;
constexpr int percussionPreviewProgram = 24;

// Each pitch for an eighth note, one after another, after a program change.
// `channel` is the MIDI channel within its port (0..15).
zoza::midi::Sequence scalePreviewSequence(const QList<int>& pitches, int channel, int program)
{
    using zoza::midi::Event;
    using zoza::midi::shortMessage;
    zoza::midi::Sequence sequence;
    sequence.tempoPoints.push_back({0, 120});
    // Order 0 puts the program change ahead of the first note, which shares tick 0 but has order
    // 1.
    sequence.events.push_back(Event{0, shortMessage(0xC0 | channel, program & 0x7F, 0), 0, -1});
    for (int n = 0; n < pitches.size(); ++n) {
        const int pitch = pitches.at(n) & 0x7F;
        // Each note takes two order numbers, on before off. Note 0 ends at tick 480 with order 2
        // and note 1 starts there with order 3, so a repeated pitch is released before it is
        // struck again.
        sequence.events.push_back(
            Event{previewTicks * n, shortMessage(0x90 | channel, pitch, previewVelocity), 2 * n + 1, -1});
        sequence.events.push_back(
            Event{previewTicks * (n + 1), shortMessage(0x80 | channel, pitch, 0), 2 * n + 2, -1});
    }
    std::sort(sequence.events.begin(), sequence.events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    // Three pitches end at 1440; an empty list still gets 480, so the length is never zero.
    sequence.endTick = previewTicks * std::max<long long>(1, pitches.size());
    return sequence;
}

} // namespace

namespace zoza::window {

void InstrumentViews::saveKeyboardSettings()
{
    (void)writeSettings(context.settingsPath, [this](IniSettings& settings) {
        settings.setValue(QStringLiteral("Keyboard/Mode"), keyboardMode);
        settings.setValue(QStringLiteral("Keyboard/ScaleRoot"), keyboardScaleRoot);
        settings.setValue(QStringLiteral("Keyboard/ScaleType"), keyboardScaleType);
        // Marks ScaleType as a library index; without this key createKeyboard would take the
        // number for one from the old list.
        settings.setValue(QStringLiteral("Keyboard/ScaleLibraryVersion"), 1);
    });
}

void InstrumentViews::applyKeyboardScale()
{
    if (keyboardToolbar) {
        if (auto* button = keyboardToolbar->findChild<QToolButton*>(QStringLiteral("KeyboardDisplayMode"))) {
            button->setText(QStringLiteral("Beat & Scale"));
            if (QMenu* menu = button->menu())
                for (QAction* action : menu->actions())
                    action->setChecked(action->objectName() ==
                                       QStringLiteral("KeyboardDisplayMode_%1").arg(beatAndScaleMode));
            updateKeyboardButtonWidths();
        }
    }
    saveKeyboardSettings();
    updateInstrumentViews();
    updateFretboard();
}

void InstrumentViews::playScalePreview(const QList<int>& pitches)
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    if (!score || !context.previewDeviceChosen())
        return;
    context.stopPreview();
    const zoza::Json& tracks = score->document.at(doc::document::song).at(doc::song::tracks);
    const int index = std::clamp(context.scoreView.currentTrack, 0, int(tracks.size()) - 1);
    if (index < 0)
        return;
    const zoza::Json& track = tracks.at(std::size_t(index));
    int channel = 0;
    int program = percussionPreviewProgram;
    // Percussion tracks keep channel 0 and program 24; their stored channel is not read.
    if (!track.value(doc::track::isPercussionTrack, false)) {
        // A stored channel 21 gives 5, and adding 16 before the second remainder turns -1 into 15
        // rather than a negative channel.
        const zoza::Json& midi = track.at(doc::track::channel);
        // The stored channel counts across the ports; the message takes the
        // channel within the track's port, whose device plays it.
        channel = ((midi.at(doc::midiChannel::channel).get<int>() % 16) + 16) % 16;
        program = midi.value(doc::midiChannel::instrument, percussionPreviewProgram);
    }
    context.playPreview(scalePreviewSequence(pitches, channel, program), context.trackOutputDevice(track));
}

void InstrumentViews::showKeyboardScales()
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    if (!score || context.session.loading || context.session.saving)
        return;
    const zoza::Json& tracks = score->document.at(doc::document::song).at(doc::song::tracks);
    // The inner max keeps the upper bound at 0 when there are no tracks, and the dialog then gets
    // an empty value instead of a track.
    const int index = std::clamp(context.scoreView.currentTrack, 0, std::max(0, int(tracks.size()) - 1));
    zoza::dialogs::Scales dialog(tracks.empty() ? zoza::Json() : tracks.at(std::size_t(index)),
                                 &context.window);
    // Selected before scaleChangedCallback is set, so showing the present scale does not count as
    // a choice and switch the mode to "Beat & Scale".
    dialog.selectScale(keyboardScaleRoot, keyboardScaleType);
    // The callbacks hold the dialog by reference; exec blocks until it closes, so it still exists
    // when they run from it.
    dialog.scaleChangedCallback = [this, &dialog] {
        keyboardMode = beatAndScaleMode;
        keyboardScaleType = dialog.scaleIndex;
        // currentRow is -1 with no row chosen, and the root must not be negative.
        keyboardScaleRoot = std::max(dialog.rootList->currentRow(), 0);
        applyKeyboardScale();
    };
    dialog.detectCallback = [this, &dialog] {
        openIntelligentScaleDetection([&dialog](int root, int scale) { dialog.selectScale(root, scale); });
    };
    dialog.playCallback = [this](const QList<int>& pitches) { playScalePreview(pitches); };
    dialog.stopCallback = [this] { context.stopPreview(); };
    dialog.exec();
    // A preview must not play on after its window has closed.
    context.stopPreview();
}

void InstrumentViews::openIntelligentScaleDetection(std::function<void(int, int)> onResult)
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    if (!score || context.session.loading || context.session.saving)
        return;
    const Selection at = context.cursor();
    const zoza::Json& song = score->document.at(doc::document::song);
    zoza::dialogs::IntelligentScaleDetection dialog(song, at.track, at.bar, &context.window);
    dialog.pitchOffsets = context.trackNotationShifts();
    dialog.analyze();
    dialog.resultCallback = [this, onResult = std::move(onResult)](int root, int scale) {
        keyboardScaleRoot = root;
        keyboardScaleType = scale;
        keyboardMode = beatAndScaleMode;
        applyKeyboardScale();
        if (onResult)
            onResult(root, scale);
    };
    const zoza::editing::RangeSelection range = context.rangeSelection();
    if (range.active) {
        // The anchor may lie after the end when the range was selected backwards; anchor bar 7 and
        // end bar 3 give 3 to 7.
        dialog.selection = {std::min(range.anchorBar, range.endBar),
                            std::max(range.anchorBar, range.endBar),
                            at.voice,
                            std::min<qint64>(range.anchorTick, range.endTick),
                            std::max<qint64>(range.anchorTick, range.endTick),
                            range.wholeBars};
        dialog.selectionOnly->setEnabled(true);
        dialog.selectionOnly->setChecked(true);
        // Analyzed a second time, now with the selection set; without a selection the first result
        // stands.
        dialog.analyze();
    }
    dialog.exec();
}

} // namespace zoza::window
