#pragma once

// What the window says when a score file cannot be opened. The score-format
// library reports a failure in its own terms ("Invalid packed string length",
// "Truncated ... at byte 0") together with its kind; a musician is told
// instead, in one sentence chosen by the kind, what is wrong with the file,
// and the library's words are kept on a second line for whoever looks into it.

#include "read_failure.h"

#include <QString>

// One sentence, starting in lower case, on why a file could not be read:
// not a file at all, unreadable, too large, empty, cut short, not a score,
// written in a newer format, holding what cannot be imported yet, or damaged
// inside.
QString openFailureReason(zoza::ReadFailureKind kind);

// The reason, then "Details: " and the reader's message on a second line.
QString openFailureText(zoza::ReadFailureKind kind, const QString& readerMessage);

// The text of a box about a file that could not be opened: the file's name,
// then why ("Could not open \"name.gp5\": why").
QString openFailureBoxText(const QString& path, const QString& why);
