// The track mixer's cells and edits: volume and pan sliders with a live
// preview while dragging and one undo step per committed value, the solo and
// mute switches, the channel menu and the double-click of a row's cell.

#include "lower_pane.h"
#include "mixer_edits.h"

#include "compiled_score.h"
#include "document_access.h"
#include "memory_undo_stack.h"
#include "mixer_widgets.h"
#include "sequence.h"

#include "mix_automation.h"
#include "score_page.h"
#include "shown_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QTableWidget>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace doc = zoza::doc;

namespace {

// Ports count from 1, and a track that stores none is on port 1.
int portOf(const zoza::Json& track)
{
    return track.value(doc::track::port, 1);
}

// Gives 0 for a key that is missing or not a number, so callers cannot tell that from a stored 0.
// The channel object itself must exist, since at throws without it.
int channelValue(const zoza::Json& track, const char* key)
{
    const zoza::Json& channel = track.at(doc::track::channel);
    return channel.contains(key) && channel.at(key).is_number() ? channel.at(key).get<int>() : 0;
}

// Turns a stored value into a slider position, 8 units to a step, the reverse of what mixerControl
// stores. Volume 104 gives 13, and 127 gives 15.9 and rounds to 16. Pan is shifted so that the
// stored middle, 64, becomes 0 and the ends become -8 and 8.
int stepOf(int stored, bool pan)
{
    const int step = std::clamp(int(std::lround(stored / 8.0)), 0, 16);
    return pan ? step - 8 : step;
}

QString sliderTip(bool pan, int value)
{
    return (pan ? QStringLiteral("Pan: %1") : QStringLiteral("Volume: %1")).arg(value);
}

} // namespace

// Collects the channels on one port that are linked through tracks, directly or by way of other
// tracks. Starting from channels 0 and 1, a track on 1 and 2 adds 2, and a track on 2 and 3 then
// adds 3. Tracks on other ports are ignored even when their channel numbers match.
std::set<int> mixerChannelGroup(const zoza::Json& tracks, int port, int mainChannel, int effectChannel)
{
    std::set<int> group{mainChannel, effectChannel};
    // Repeats until a full pass adds nothing, because a track met early may link up only through a
    // channel found later in the same pass.
    for (bool added = true; added;) {
        added = false;
        for (const zoza::Json& other : tracks) {
            if (portOf(other) != port)
                continue;
            const int a = channelValue(other, doc::midiChannel::channel);
            const int b = channelValue(other, doc::midiChannel::effectChannel);
            // The single | is needed: with || the second insert would be skipped whenever the
            // first one succeeded.
            if (group.count(a) || group.count(b))
                added = group.insert(a).second | group.insert(b).second | added;
        }
    }
    return group;
}

namespace zoza::window {

QWidget* LowerPane::createMixerSlider(int track, const char* key, int storedValue)
{
    // Comparing through string_view compares the text; two char pointers would be compared by
    // address.
    const bool pan = std::string_view(key) == doc::midiChannel::balance;
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setSpacing(0);
    layout->setContentsMargins(pan ? 17 : 1, 1, pan ? 9 : 1, 1);
    auto* slider = new MixerSlider(cell);
    slider->setFocusPolicy(Qt::StrongFocus);
    slider->setMinimumWidth(45);
    slider->setMaximumHeight(22);
    slider->setProperty("FillBothSides", pan);
    // mixerControl's undo step finds the slider by this name, so both places must build it the
    // same way.
    slider->setObjectName((pan ? QStringLiteral("TrackPan_") : QStringLiteral("TrackVolume_")) + QString::number(track));
    slider->setRange(pan ? -8 : 0, pan ? 8 : 16);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    // Set before the signals are connected, so building a row does not count as an edit.
    slider->setValue(stepOf(storedValue, pan));
    layout->addWidget(slider);
    slider->setToolTip(sliderTip(pan, slider->value()));
    // The lambdas keep this pointer for as long as the slider lives, so it is taken from the
    // document constants and not from the caller's argument.
    const char* storedKey = pan ? doc::midiChannel::balance : doc::midiChannel::volume;
    // While the handle is held, a change is only previewed. Changes by key or wheel happen with
    // the slider up and are committed at once. Pan is moved back to the 0 to 16 range first:
    // position 3 becomes step 11.
    QObject::connect(slider, &QSlider::valueChanged, &context.window, [this, track, storedKey, pan, slider](int value) {
        slider->setToolTip(sliderTip(pan, value));
        const int step = pan ? value + 8 : value;
        if (slider->isSliderDown())
            previewMixerValue(track, storedKey, step);
        else
            mixerControl(track, storedKey, step);
    });
    // Commits the position where the drag ended. If that equals the stored value for the whole
    // group, mixerControl adds no undo step.
    QObject::connect(slider, &QSlider::sliderReleased, &context.window, [this, track, storedKey, pan, slider] {
        mixerControl(track, storedKey, pan ? slider->value() + 8 : slider->value());
    });
    return cell;
}

// Fills the text cells of a row from the document and the compiled track, then has buildMixerRow
// add the widgets. Needs a score and a valid index. Channels are stored from 0 and shown from 1.
void LowerPane::fillMixerRow(int t)
{
    const zoza::Json& object = score->document.at(doc::document::song).at(doc::song::tracks).at(size_t(t));
    const zoza::Json& channel = object.at(doc::track::channel);
    const zoza::Track& compiled = score->tracks[size_t(t)];
    const auto setText = [this, t](int column, const QString& text, bool centred) {
        auto* item = new QTableWidgetItem(text);
        if (centred)
            item->setTextAlignment(Qt::AlignCenter);
        // The table takes ownership of the item.
        mixer->setItem(t, column, item);
    };
    setText(0, QString::number(object.value(doc::track::number, t + 1)), true);
    setText(1, zoza::shownText(compiled.name), false);
    setText(4, QString::number(object.value(doc::track::port, 1)), true);
    setText(5, QString::number(compiled.channel + 1), true);
    // A track without an effect channel shows its main channel here.
    setText(6,
            QString::number(channel.contains(doc::midiChannel::effectChannel)
                                ? channel.at(doc::midiChannel::effectChannel).get<int>() + 1
                                : compiled.channel + 1),
            true);
    // Filled by the instrument column's refresh at the cursor.
    setText(7, QString(), false);
    QFont bold = mixer->item(t, 1)->font();
    bold.setWeight(QFont::Bold);
    mixer->item(t, 1)->setFont(bold);
    buildMixerRow(t);
}

// Makes the widgets for columns 2, 3, 8 and 9 from the stored values. setCellWidget hands them to
// the table, which also drops any widget the cell held before, so the row can be built again.
void LowerPane::buildMixerRow(int track)
{
    const zoza::Json& object = score->document.at(doc::document::song).at(doc::song::tracks).at(size_t(track));
    const QString name = zoza::shownText(object.value(doc::track::name, std::string()));
    for (const bool solo : {true, false}) {
        auto* toggle = new MixerToggle;
        toggle->solo = solo;
        // trackSwitch looks the button up by this name to keep it in step with the document.
        toggle->setObjectName((solo ? QStringLiteral("TrackSolo_") : QStringLiteral("TrackMute_")) + QString::number(track));
        toggle->setCheckable(true);
        toggle->setFixedSize(18, 18);
        QFont bold = toggle->font();
        bold.setWeight(QFont::Bold);
        toggle->setFont(bold);
        toggle->setText(solo ? QStringLiteral("S") : QStringLiteral("M"));
        toggle->setToolTip((solo ? QStringLiteral("Solo ") : QStringLiteral("Mute ")) + name);
        toggle->setChecked(object.value(solo ? doc::track::isSolo : doc::track::isMute, false));
        const char* key = solo ? doc::track::isSolo : doc::track::isMute;
        // clicked comes from the user and not from setChecked, so restoring a state from code does
        // not start another edit.
        QObject::connect(toggle, &QToolButton::clicked, &context.window, [this, track, key](bool on) { trackSwitch(track, key, on); });
        auto* cell = new QWidget;
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(toggle, 0, Qt::AlignCenter);
        mixer->setCellWidget(track, solo ? 2 : 3, cell);
    }
    const zoza::Json& channel = object.at(doc::track::channel);
    // The defaults for missing values land on step 13 for volume and on the centre for pan.
    mixer->setCellWidget(track, 8,
                         createMixerSlider(track, doc::midiChannel::volume, channel.value(doc::midiChannel::volume, 104)));
    mixer->setCellWidget(track, 9,
                         createMixerSlider(track, doc::midiChannel::balance, channel.value(doc::midiChannel::balance, 64)));
}

// The common guard of the mixer edits: null without a score, while the session loads or saves, or
// for an index out of range. The pointer refers to the live document, so use it at once and do not
// keep it across an edit.
const zoza::Json* LowerPane::mixerTracks(int track) const
{
    if (!score || context.session.loading || context.session.saving)
        return nullptr;
    const zoza::Json& tracks = score->document.at(doc::document::song).at(doc::song::tracks);
    return track >= 0 && size_t(track) < tracks.size() ? &tracks : nullptr;
}

// Commits one slider step, 0 to 16, for all the tracks that share channels with this one, as a
// single undo step. Nothing is written here: the change is made in the command's callback, which
// serves both directions.
void LowerPane::mixerControl(int track, const char* key, int value)
{
    const zoza::Json* const all = mixerTracks(track);
    if (!all)
        return;
    const zoza::Json& tracks = *all;
    const zoza::Json& own = tracks.at(size_t(track));
    const int port = portOf(own);
    const std::set<int> group = mixerChannelGroup(tracks, port, channelValue(own, doc::midiChannel::channel),
                                                  channelValue(own, doc::midiChannel::effectChannel));
    // Clamped before scaling, so step 13 stores 104 and no input can store less than 0 or more
    // than 128.
    const int stored = std::clamp(value, 0, 16) * 8;
    // Holds only the tracks whose value really changes, with what each had before, so undo can
    // give tracks that differed their own values back.
    std::map<int, int> old;
    std::vector<int> members; // the tracks that sound on the group's channels
    for (size_t t = 0; t < tracks.size(); ++t) {
        const zoza::Json& other = tracks.at(t);
        if (portOf(other) != port || !group.count(channelValue(other, doc::midiChannel::channel)))
            continue;
        members.push_back(int(t));
        const int before = channelValue(other, key);
        if (before != stored)
            old[int(t)] = before;
    }
    // With no difference anywhere in the group there is nothing to undo, so no step is added.
    if (old.empty())
        return;
    const bool volume = std::string_view(key) == doc::midiChannel::volume;
    // A copy of the key, since the command can outlive the pointer passed in.
    const QString storedKey = QString::fromLatin1(key);
    context.pushUndoStep(std::make_unique<ScoreEditCommand>(
        volume ? QStringLiteral("Track volume") : QStringLiteral("Track pan"),
        [this, storedKey, stored, old, members](bool redo) {
            const std::string k = storedKey.toStdString();
            const bool pan = k == doc::midiChannel::balance;
            // Looked up again on each run, as a reference kept from the time of the edit could
            // dangle once the document is replaced.
            zoza::Json& all = score->document[doc::document::song][doc::song::tracks];
            for (const auto& [t, before] : old) {
                const int written = redo ? stored : before;
                all[size_t(t)][doc::track::channel][k] = written;
                const QString name = (pan ? QStringLiteral("TrackPan_") : QStringLiteral("TrackVolume_")) + QString::number(t);
                // The slider is found by name and not captured, because the row's widgets may have
                // been rebuilt since the edit. If there is none, the document is still updated.
                if (auto* slider = context.window.findChild<QSlider*>(name)) {
                    // Without the blocker, setValue would call mixerControl from inside the undo.
                    // Other tracks of the group may not be restored yet, and an old value such as
                    // 100 shows as step 13, which would be stored as 104, so a new edit could
                    // result. The blocked signal is also why the tip is set by hand.
                    const QSignalBlocker blocker(slider);
                    slider->setValue(stepOf(written, pan));
                    slider->setToolTip(sliderTip(pan, slider->value()));
                }
            }
            // Sent for all members and not just the changed ones, after the whole loop, so the
            // document already holds the final values.
            context.pushMixerValues(members, pan ? doc::midiChannel::balance : doc::midiChannel::volume);
            context.updateWindowTitle();
        },
        32768, undoOverhead::mixerSlider - 32768));
}

// Sends the dragged value as MIDI controller messages to the channels of the group and leaves the
// document and the undo stack untouched.
void LowerPane::previewMixerValue(int track, const char* key, int value)
{
    const zoza::Json* const all = mixerTracks(track);
    if (!all)
        return;
    const zoza::Json& tracks = *all;
    const zoza::Json& own = tracks.at(size_t(track));
    // Limited to 1 to 4 for the message only. The group search below uses the port as stored,
    // because it compares it with the other tracks' stored ports.
    const int port = std::clamp(portOf(own), 1, 4);
    const int controller = std::string_view(key) == doc::midiChannel::volume ? 7 : 10;
    std::vector<std::uint32_t> messages;
    // A MIDI status byte has four bits for the channel, so values outside 0 to 15 are skipped.
    // Data bytes end at 127, so the top step, 16 * 8 = 128, is sent as 127.
    for (const int c : mixerChannelGroup(tracks, portOf(own), channelValue(own, doc::midiChannel::channel),
                                         channelValue(own, doc::midiChannel::effectChannel)))
        if (c >= 0 && c <= 15)
            messages.push_back(zoza::midi::shortMessage(0xB0 | c, controller, std::clamp(value * 8, 0, 127), port - 1));
    context.sendTransportMessages(messages);
    if (context.trackOutputDevice(own) >= 0) {
        // The transport has been given the messages complete; for the preview output the top byte
        // is cleared, so this must come after the first send.
        for (std::uint32_t& message : messages)
            message &= 0x00FFFFFFu;
        context.sendPreviewMessages(messages);
    }
}

// Stores solo or mute for this one track; unlike volume and pan, it does not spread to tracks on
// the same channels. A missing key counts as off.
void LowerPane::trackSwitch(int track, const char* key, bool on)
{
    const zoza::Json* const all = mixerTracks(track);
    if (!all)
        return;
    const zoza::Json& tracks = *all;
    const bool before = tracks.at(size_t(track)).value(key, false);
    const QString name = QString::fromLatin1(key);
    const bool solo = std::string_view(key) == doc::track::isSolo;
    if (before == on) {
        // Keep the switch showing the stored state.
        if (auto* toggle = context.window.findChild<QToolButton*>((solo ? QStringLiteral("TrackSolo_") : QStringLiteral("TrackMute_")) +
                                                   QString::number(track))) {
            const QSignalBlocker blocker(toggle);
            toggle->setChecked(before);
        }
        return;
    }
    context.pushUndoStep(std::make_unique<ScoreEditCommand>(
        solo ? QStringLiteral("Solo track") : QStringLiteral("Mute track"),
        [this, track, name, solo, before, on](bool redo) {
            const bool written = redo ? on : before;
            // Written before the playback call, which is given no value of its own.
            score->document[doc::document::song][doc::song::tracks][size_t(track)][name.toStdString()] = written;
            context.pushMixerToPlayback();
            if (auto* toggle = context.window.findChild<QToolButton*>(
                    (solo ? QStringLiteral("TrackSolo_") : QStringLiteral("TrackMute_")) + QString::number(track))) {
                const QSignalBlocker blocker(toggle);
                toggle->setChecked(written);
            }
            context.updateWindowTitle();
        },
        32768, undoOverhead::mixerSwitch - 32768));
}

} // namespace zoza::window

namespace {

// The channel settings that tracks sounding on the same channels share.
constexpr const char* sharedChannelSettings[] = {
    doc::midiChannel::instrument, doc::midiChannel::bank,   doc::midiChannel::volume,
    doc::midiChannel::balance,    doc::midiChannel::chorus, doc::midiChannel::reverb,
    doc::midiChannel::phaser,     doc::midiChannel::tremolo};

// Copies only the settings the source has; where it lacks one, the target keeps its own. The
// channel numbers are not in the list, so a track never changes channel here.
void copyChannelSettings(const zoza::Json& from, zoza::Json& to)
{
    for (const char* key : sharedChannelSettings)
        if (from.contains(key))
            to[key] = from.at(key);
}

} // namespace

// Moves a track to another main or effect channel and keeps tracks on shared channels in
// agreement. If another track on the same port already uses the chosen channel, its settings are
// taken over. If none does, the track keeps its own, and these go to whatever group it now belongs
// to.
void applyChannelChoice(zoza::Json& tracks, int track, const char* key, int choice)
{
    zoza::Json& own = tracks.at(size_t(track));
    const int port = portOf(own);
    zoza::Json& channel = own[doc::track::channel];
    for (size_t t = 0; t < tracks.size(); ++t) {
        const zoza::Json& other = tracks.at(t);
        if (int(t) == track || portOf(other) != port)
            continue;
        if (channelValue(other, doc::midiChannel::channel) == choice ||
            channelValue(other, doc::midiChannel::effectChannel) == choice) {
            // The first match wins. If that track has volume 80, the moved track gets 80 too, and
            // the later copy leaves the other one at 80.
            copyChannelSettings(other.at(doc::track::channel), channel);
            break;
        }
    }
    // Must come before the group is worked out: channel refers into own, so the search below then
    // starts from the new channel.
    channel[key] = choice;
    // A separate copy, because the loop below also visits this track and would otherwise read from
    // the object it is writing to.
    const zoza::Json settings = channel;
    const std::set<int> group = mixerChannelGroup(tracks, port, channelValue(own, doc::midiChannel::channel),
                                                  channelValue(own, doc::midiChannel::effectChannel));
    for (zoza::Json& other : tracks) {
        if (portOf(other) == port && group.count(channelValue(other, doc::midiChannel::channel)))
            copyChannelSettings(settings, other[doc::track::channel]);
    }
}

namespace zoza::window {

// Shows the 16 channels as buttons and commits the one picked. Refused during playback, loading
// and saving.
void LowerPane::showChannelMenu(int track, bool effect)
{
    if (!score || context.session.loading || context.session.saving || context.playbackRunning())
        return;
    const zoza::Json& tracks = score->document.at(doc::document::song).at(doc::song::tracks);
    if (track < 0 || size_t(track) >= tracks.size())
        return;
    context.selectTrack(track);
    context.stopPlayback();
    const char* key = effect ? doc::midiChannel::effectChannel : doc::midiChannel::channel;
    // Read from the document again, after the calls that select the track and stop playback.
    const zoza::Json& object = score->document.at(doc::document::song).at(doc::song::tracks).at(size_t(track));
    const int current = channelValue(object, key);
    const bool percussion = object.value(doc::track::isPercussionTrack, false);

    QMenu menu(&context.window);
    menu.setObjectName(QStringLiteral("TrackChannelMenu"));
    menu.addAction(effect ? QStringLiteral("Effect Channel Selection") : QStringLiteral("Main Channel Selection"))
        ->setEnabled(false);
    menu.addSeparator();
    auto* grid = new QWidget(&menu);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(5, 3, 5, 3);
    layout->setSpacing(2);
    // Stays -1 when the menu is closed without a pick.
    int choice = -1;
    for (int number = 1; number <= 16; ++number) {
        auto* button = new QToolButton(grid);
        button->setObjectName(QStringLiteral("ChannelChoice%1").arg(number));
        button->setText(QString::number(number));
        button->setCheckable(true);
        button->setChecked(number == current + 1);
        button->setMinimumWidth(44);
        // Channel 10 is kept for percussion: a percussion track can pick only that one, and other
        // tracks can pick any but that one.
        button->setEnabled(percussion ? number == 10 : number != 10);
        // Numbers 1 to 7 fill the left column and 8 to 16 the right one, so 8 sits beside 1.
        if (number <= 7)
            layout->addWidget(button, number - 1, 0);
        else
            layout->addWidget(button, number - 8, 1);
        // Buttons count from 1 and the document from 0. Capturing the local variables by reference
        // works because exec does not return until the menu has closed.
        QObject::connect(button, &QToolButton::clicked, &menu, [&menu, &choice, number] {
            choice = number - 1;
            menu.close();
        });
    }
    auto* holder = new QWidgetAction(&menu);
    holder->setDefaultWidget(grid);
    menu.addAction(holder);
    const QRect cell = mixer->visualRect(mixer->model()->index(track, effect ? 6 : 5));
    menu.exec(mixer->viewport()->mapToGlobal(cell.bottomLeft()));
    // The menu runs its own event loop, during which the score may have gone, so it is tested
    // again. Picking the current channel changes nothing.
    if (choice < 0 || choice == current || !score)
        return;

    zoza::editing::ScoreDraft draft(score->document);
    // The choice is worked out on a copy of the track properties and handed to a draft, so the
    // live document is not altered before commitChanges.
    zoza::Json edited = zoza::editing::trackProperties(score->document);
    applyChannelChoice(edited, track, key, choice);
    zoza::editing::takeTrackProperties(draft, edited);
    context.commitChanges(effect ? QStringLiteral("Effect MIDI channel") : QStringLiteral("Main MIDI channel"),
                          draft.take(), context.cursor());
}

// Columns 0 and 1 open the track properties, 4 the port list, 5 and 6 the channel menu, and 7 the
// instrument. Double clicks on the other columns do nothing.
void LowerPane::onMixerCellDoubleClicked(int row, int column)
{
    if (!score || row < 0 || size_t(row) >= score->tracks.size())
        return;
    switch (column) {
    case 0:
    case 1:
        context.selectTrack(row);
        context.trackProperties(false);
        return;
    case 4: {
        if (context.playbackRunning() || context.session.loading || context.session.saving)
            return;
        context.selectTrack(row);
        const zoza::Json& object = score->document.at(doc::document::song).at(doc::song::tracks).at(size_t(row));
        const QStringList ports{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
        bool accepted = false;
        // The list starts at index 0 and ports at 1, so port 3 preselects index 2. A stored port
        // outside 1 to 4 preselects the nearest entry.
        const QString picked = QInputDialog::getItem(&context.window, QStringLiteral("MIDI Output"), QStringLiteral("Port"), ports,
                                                     std::clamp(portOf(object) - 1, 0, 3), false, &accepted);
        // The dialog also runs an event loop, so the score is checked again before it is used.
        if (!accepted || !score)
            return;
        zoza::editing::ScoreDraft draft(score->document);
        draft.track(row, doc::track::port) = picked.toInt();
        context.commitChanges(QStringLiteral("Track MIDI port"), draft.take(), context.cursor());
        return;
    }
    case 5:
    case 6:
        showChannelMenu(row, column == 6);
        return;
    case 7: {
        if (context.session.loading || context.session.saving)
            return;
        // The instrument in question is the one at the playhead during playback, otherwise the one
        // at the cursor; unlike the port and channel cells, this one works while playing.
        const qint64 tick = context.playbackRunning() ? context.playbackScoreTick() : scorePage->cursorTick();
        const zoza::Track& compiled = score->tracks[size_t(row)];
        // If the automation is up to date and its rounded value differs from the track's own
        // instrument, a mix table has changed the instrument by this tick, and that table is
        // opened instead of the track properties.
        if (!scorePage->automationDirty && size_t(row) < scorePage->mixAutomation.tracks.size() &&
            std::lround(scorePage->mixAutomation.tracks[size_t(row)][0].valueAt(tick)) != compiled.instrument) {
            // The mix table whose instrument is in effect at the tick.
            const zoza::MixTableEvent* setter = nullptr;
            const std::vector<zoza::MixTableEvent> events = zoza::mixTableEvents(*score);
            // The last match wins, and stopping at the first later event relies on ascending
            // ticks. With instrument changes at 0, 960 and 1920 and a tick of 1000, the one at 960
            // is chosen. setter points into events, so that vector has to live until the call
            // below.
            for (const zoza::MixTableEvent& event : events) {
                if (event.tick > tick)
                    break;
                if (event.track == row && event.change.is_object() &&
                    event.change.contains(doc::mixTableChange::instrument) &&
                    event.change.at(doc::mixTableChange::instrument).is_object())
                    setter = &event;
            }
            if (setter && scorePage->onOpenMixTable) {
                scorePage->onOpenMixTable(setter->track, setter->bar, setter->voice, setter->beat);
                return;
            }
        }
        if (row != scorePage->currentTrack)
            context.selectTrack(row);
        context.trackProperties(true);
        return;
    }
    default:
        return;
    }
}

// Reacts to the flag kept on a track number item, where true means the track is shown. Only the
// multitrack view uses it. Items without the flag, such as those fillMixerRow creates, are
// ignored.
void LowerPane::onMixerItemChanged(QTableWidgetItem* item)
{
    if (!item || item->column() != 0 || !score || !context.multitrack)
        return;
    const QVariant data = item->data(Qt::UserRole + 1);
    if (!data.isValid())
        return;
    const int row = item->row();
    std::set<int>& excluded = scorePage->excludedTracks;
    if (data.toBool()) {
        excluded.erase(row);
    } else {
        excluded.insert(row);
        // With three tracks and two already excluded, the third brings the size to 3, so it is
        // taken out again. The column is refreshed to undo the change in the cell, and the layout
        // stays as it was.
        if (excluded.size() >= score->tracks.size()) {
            // The last shown track stays shown.
            excluded.erase(row);
            updateTrackNumberColumn();
            return;
        }
    }
    updateTrackNumberColumn();
    context.applyPianoRollView(false);
    // The current track must be one that is shown, so when it has just been hidden the first shown
    // track is selected instead, and the steps below are skipped.
    if (excluded.count(scorePage->currentTrack)) {
        const std::vector<int> shown = scorePage->shownTracks();
        if (!shown.empty())
            context.selectTrack(shown.front());
        return;
    }
    scorePage->relayout(false);
    // When stopped, the view follows the cursor. During playback it is brought back to the
    // playhead after the new layout.
    if (!context.playbackRunning()) {
        context.followCursor(true);
    } else {
        context.followCursor(false);
        context.refollowPlayhead();
    }
}

} // namespace zoza::window
