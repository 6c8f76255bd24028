#pragma once

// The track mixer's channel rules (lower_pane/mixer.cpp). Tracks that share a
// port and are joined through their main and effect channels sound on the
// same MIDI channels, so a slider changes them together and a channel choice
// gives them the same sound.

#include "zoza_json_fwd.h"

#include <set>

// The MIDI channels joined to a main and an effect channel through the
// tracks of `port`.
std::set<int> mixerChannelGroup(const zoza::Json& tracks, int port, int mainChannel, int effectChannel);
// Moves track `track` of `tracks` to MIDI channel `choice` as its "channel"
// or "effectChannel": it takes over the sound of the first other track of its
// port already on that channel, and every track of the port that then shares
// channels with it gets the same channel settings.
void applyChannelChoice(zoza::Json& tracks, int track, const char* key, int choice);
