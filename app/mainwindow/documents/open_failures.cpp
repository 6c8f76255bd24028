/*
 * Turns the kind of a failed open into words for the user. The reason for the kind comes first,
 * the reader's own message is added as details, and the box text puts the file's name in front of
 * both.
 */
#include "open_failures.h"

#include <QFileInfo>

// The reasons begin in lower case because the box text sets them after a colon.
QString openFailureReason(zoza::ReadFailureKind kind)
{
    using Kind = zoza::ReadFailureKind;
    switch (kind) {
    case Kind::NotAFile:
        return QStringLiteral("the name belongs to a pipe, a device or a folder, not to a file.");
    case Kind::Unreadable:
        return QStringLiteral(
            "the file cannot be read; check that it is still there and that you may open it.");
    case Kind::Empty:
        return QStringLiteral("the file is empty.");
    case Kind::TooLarge:
        return QStringLiteral("the score is larger than this version can open.");
    case Kind::CutShort:
        return QStringLiteral("the file is cut short, perhaps by an unfinished download or copy.");
    case Kind::NotAScore:
        return QStringLiteral("the file is not a Zororo Pro score.");
    case Kind::NewerVersion:
        return QStringLiteral("the file is written in a newer format that this version cannot read.");
    case Kind::OtherVersion:
        return QStringLiteral(
            "the file is written in a version of the Zororo Pro format that this version cannot read.");
    case Kind::Unsupported:
        return QStringLiteral("the score uses a feature that this version cannot import yet.");
    // Leaves the switch for the last return, which also answers for a value outside the listed
    // kinds.
    case Kind::Damaged:
        break;
    }
    return QStringLiteral("the file is damaged inside, so the score cannot be read.");
}

QString openFailureText(zoza::ReadFailureKind kind, const QString& readerMessage)
{
    return openFailureReason(kind) + QStringLiteral("\nDetails: ") + readerMessage;
}

QString openFailureBoxText(const QString& path, const QString& why)
{
    // Both values go in with a single arg call, so a file named "50%2.gp5" keeps its "%2"; chained
    // calls would replace it with the reason.
    return QStringLiteral("Could not open \"%1\": %2").arg(QFileInfo(path).fileName(), why);
}
