#pragma once

// What the window says when a score file cannot be opened. The score-format
// library reports a failure in its own terms ("Invalid packed string length",
// "Truncated ... at byte 0"); a musician is told instead, in one sentence,
// what is wrong with the file, and the library's words are kept on a second
// line for whoever looks into it.

#include <QString>

// One sentence, starting in lower case, on why the file at `path` could not
// be read, judged from the reader's message and from the file itself (its
// size and, for an archive, whether its directory at the end is there):
// unreadable, too large, empty, cut short, not a score, written in a newer
// format or using a part of one, or damaged inside.
QString openFailureReason(const QString& path, const QString& readerMessage);

// The reason, then "Details: " and the reader's message on a second line.
QString openFailureText(const QString& path, const QString& readerMessage);

// The text of a box about a file that could not be opened: the file's name,
// then why ("Could not open \"name.gp5\": why").
QString openFailureBoxText(const QString& path, const QString& why);
