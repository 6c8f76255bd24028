#pragma once

// What the note painter keeps while it paints the bars of one system: the
// last note head drawn per voice and string (where a tie into the next head
// starts) and the measured start of stems on note heads.

#include "glyph_paths.h"
#include "score_page.h"

#include <QPainterPath>
#include <QPointF>

#include <map>
#include <tuple>
#include <utility>
#include <vector>

struct ScorePage::NotePaintState
{
    int system = -1;
    std::map<std::pair<int, int>, QPointF> lastHead; // (voice, string) -> head centre
    // (head key, stem up, stem x offset in 1/100 px) -> y of the stem's start
    // relative to the head's centre; NaN: the stem column misses the head.
    std::map<std::tuple<int, bool, int>, double> stemStarts;
    std::map<int, zoza::CentredGlyph> restPaths; // by duration value
    std::map<QString, zoza::CentredGlyph> fretPaths; // centred tablature texts
    // The sharp, flat and natural signs by character: the box of the
    // outline where the font puts it, and the text drawn.
    std::map<char, std::pair<QRectF, QString>> accidentals;
    // The entries of fretPaths for the plain fret numbers, by fret.
    std::vector<const zoza::CentredGlyph*> plainFrets;

    void startSystem(int index)
    {
        system = index;
        lastHead.clear();
    }
};
