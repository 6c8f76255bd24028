#pragma once

// The track mixer's cells and edits (mainwindow_mixer.cpp): volume and pan
// sliders with a live preview while dragging and one undo step per committed
// value, and the solo and mute switches. Tracks that share a port and are
// joined through their main and effect channels sound on the same MIDI
// channels, so a slider changes them together.

#include "zoza_json_fwd.h"

#include <set>

class MainWindow;
class QWidget;

// The cell of column 8 ("volume") or 9 ("balance") from its stored value.
QWidget* createMixerSlider(MainWindow& window, int track, const char* key, int storedValue);
// The switches and sliders of mixer row `track` of the window's score.
void buildMixerRow(MainWindow& window, int track);
// One undo step setting "volume" or "balance" to a slider step (0..16, pan
// shifted by 8) on every track whose main channel shares the track's channels.
void mixerControl(MainWindow& window, int track, const char* key, int value);
// Live controller messages while a slider is dragged; no document change.
void previewMixerValue(MainWindow& window, int track, const char* key, int value);
// One undo step setting "isSolo" or "isMute" of one track.
void trackSwitch(MainWindow& window, int track, const char* key, bool on);
// The MIDI channels joined to a main and an effect channel through the
// tracks of `port`.
std::set<int> mixerChannelGroup(const zoza::Json& tracks, int port, int mainChannel, int effectChannel);
// Moves track `track` of `tracks` to MIDI channel `choice` as its "channel"
// or "effectChannel": it takes over the sound of the first other track of its
// port already on that channel, and every track of the port that then shares
// channels with it gets the same channel settings.
void applyChannelChoice(zoza::Json& tracks, int track, const char* key, int choice);
