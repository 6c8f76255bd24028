/*
 * Builds chord names piece by piece and decides whether a stored chord can be drawn. The display
 * name draws on the other two name functions: the root and a slash bass come from the pitch class
 * names, the quality from the suffix list indexed by chord type.
 */
#include "chord_names.h"

#include "music_libraries.h"

namespace zoza {

QString pitchClassName(int pitchClass, bool sharp)
{
    static const QStringList sharps = noteNames();
    static const QStringList flats = {QStringLiteral("C"),  QStringLiteral("Db"), QStringLiteral("D"),
                                      QStringLiteral("Eb"), QStringLiteral("E"),  QStringLiteral("F"),
                                      QStringLiteral("Gb"), QStringLiteral("G"),  QStringLiteral("Ab"),
                                      QStringLiteral("A"),  QStringLiteral("Bb"), QStringLiteral("B")};
    // The remainder of a negative number is negative in C++, so 12 is added before the second
    // remainder: -1 becomes 11, "B".
    const int index = ((pitchClass % 12) + 12) % 12;
    return sharp ? sharps[index] : flats[index];
}

// The position in this list is the chord type code, so the order must not change.
QStringList chordQualitySuffix()
{
    return {QStringLiteral("maj"),     QStringLiteral("7"),     QStringLiteral("maj7"),
            QStringLiteral("6"),       QStringLiteral("min"),   QStringLiteral("min7"),
            QStringLiteral("minMaj7"), QStringLiteral("min6"),  QStringLiteral("sus2"),
            QStringLiteral("sus4"),    QStringLiteral("7sus2"), QStringLiteral("7sus4"),
            QStringLiteral("dim"),     QStringLiteral("aug"),   QStringLiteral("5")};
}

QString chordDisplayName(const zoza::chords::Definition& d)
{
    // A type outside the list gives an empty suffix instead of an index out of range.
    const QString suffix = d.type >= 0 && d.type <= 14 ? chordQualitySuffix()[d.type] : QString();
    QString name = pitchClassName(d.root, d.sharp);
    const QString number = d.extension == 1   ? QStringLiteral("9")
                           : d.extension == 2 ? QStringLiteral("11")
                                              : QStringLiteral("13");
    // For these types the extension is merged into the quality; for the others it is appended
    // after the suffix.
    const bool extendsQuality =
        d.type == 0 || d.type == 1 || d.type == 2 || d.type == 4 || d.type == 5 || d.type == 6;
    // Type 0 with extension 1 becomes "Cmajadd9" when add is set and "C9" when it is not; type 3,
    // which does not merge, becomes "C69".
    if (d.extension == 0 || d.add || !extendsQuality) {
        name += suffix;
        if (d.extension != 0)
            name += (d.add ? QStringLiteral("add") : QString()) + number;
    } else if (d.type == 2) {
        name += QStringLiteral("maj") + number;
    } else if (d.type == 6) {
        name += QStringLiteral("minMaj") + number;
    } else if (d.type == 4 || d.type == 5) {
        name += QStringLiteral("min") + number;
    } else {
        name += number;
    }
    // An alteration of 1 is written as "-", every other nonzero value as "+".
    auto sign = [](int alteration) { return alteration == 1 ? QStringLiteral("-") : QStringLiteral("+"); };
    if (d.tonality != 0)
        name += sign(d.tonality);
    const std::pair<int, const char*> alterations[] = {{d.fifth, "5"}, {d.ninth, "9"}, {d.eleventh, "11"}};
    for (const auto& [alteration, label] : alterations)
        if (alteration != 0)
            name += QLatin1Char('/') + QLatin1String(label) + sign(alteration);
    // Root and bass are compared as plain numbers, so both must use the same range for equal notes
    // to match.
    if (d.bass != d.root)
        name += QLatin1Char('/') + pitchClassName(d.bass, d.sharp);
    if (d.omissions[2])
        name += QStringLiteral(" (no5)");
    return name;
}

bool chordHasDiagram(const zoza::Json& chord)
{
    if (!chord.is_object())
        return false;
    const auto newFormat = chord.find("newFormat");
    if (newFormat == chord.end() || !newFormat->is_boolean() || !newFormat->get<bool>())
        return false;
    const auto strings = chord.find("strings");
    if (strings == chord.end() || !strings->is_array())
        return false;
    // One open or fretted string is enough; a chord with all strings unplayed has no diagram.
    for (const zoza::Json& fret : *strings)
        if (fret.is_number() && fret.get<double>() >= 0)
            return true;
    return false;
}

} // namespace zoza
