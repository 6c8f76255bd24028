#include "open_failures.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

// The reader's messages for a file that ends too early.
bool saysCutShort(const QString& message)
{
    return message.startsWith(QLatin1String("Truncated")) || message.contains(QLatin1String("missing sector"));
}

// The reader's messages for a score that uses what this version does not read.
bool saysUnsupportedPart(const QString& message)
{
    static const std::array<QLatin1String, 4> parts = {
        QLatin1String("Unsupported GPIF"), QLatin1String("cannot be opened"),
        QLatin1String("cannot be represented"), QLatin1String("requires more than")};
    return std::any_of(parts.begin(), parts.end(), [&](QLatin1String part) { return message.contains(part); });
}

// A ZIP archive ends with its directory; without it the file was cut short.
bool hasArchiveDirectory(QFile& file)
{
    constexpr qint64 directoryEndReach = 22 + 65535; // the record and its longest comment
    const qint64 size = file.size();
    if (!file.seek(std::max<qint64>(0, size - directoryEndReach)))
        return false;
    return file.read(directoryEndReach).contains(QByteArrayLiteral("PK\x05\x06"));
}

} // namespace

QString openFailureReason(const QString& path, const QString& readerMessage)
{
    const QString unreadable =
        QStringLiteral("the file cannot be read; check that it is still there and that you may open it.");
    if (readerMessage.startsWith(QLatin1String("Could not open score"))
        || readerMessage.startsWith(QLatin1String("Could not read complete score")))
        return unreadable;
    if (readerMessage.contains(QLatin1String("exceeds 128 MB")))
        return QStringLiteral("the file is larger than any score can be.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable;
    if (file.size() == 0)
        return QStringLiteral("the file is empty.");
    const QString cutShort = QStringLiteral("the file is cut short, perhaps by an unfinished download or copy.");
    if (saysCutShort(readerMessage))
        return cutShort;
    const QString notAScore = QStringLiteral("the file is not a Zororo Pro score.");
    const QByteArray head = file.read(32);
    if (head.startsWith("PK")) {
        if (!hasArchiveDirectory(file))
            return cutShort;
        if (readerMessage.contains(QLatin1String("does not contain")))
            return notAScore;
    } else if (!head.startsWith("BCF")) {
        // Zororo Pro 3 to 5 files begin with their format's name and version.
        if (!head.mid(1).startsWith("FICHIER ZORORO PRO v"))
            return notAScore;
        if (readerMessage.startsWith(QLatin1String("Unsupported Zororo Pro version")))
            return QStringLiteral("the file is written in a newer format that this version cannot read.");
    }
    if (saysUnsupportedPart(readerMessage))
        return QStringLiteral("the score uses a part of a newer format that this version cannot read.");
    return QStringLiteral("the file is damaged inside, so the score cannot be read.");
}

QString openFailureText(const QString& path, const QString& readerMessage)
{
    return openFailureReason(path, readerMessage) + QStringLiteral("\nDetails: ") + readerMessage;
}

QString openFailureBoxText(const QString& path, const QString& why)
{
    return QStringLiteral("Could not open \"%1\": %2").arg(QFileInfo(path).fileName(), why);
}
