#pragma once

// What the instrument views (fretboard, keyboard, percussion pads) paint with.

#include <QColor>
#include <QPen>

// A solid pen with square caps and bevelled joins.
inline QPen pen(const QColor& colour, double width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// The names of the twelve pitch classes, C first.
inline const char* const pitchNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
