#pragma once

// The settings of an INI file, read and changed in memory. The text is read
// as the toolkit's settings reader (QSettings in its INI format) reads a
// file, and written as it writes one: the same sections, keys, escapes and
// encodings of values, so that every reader of the file, QSettings among
// them, reads what was written. An edit of the settings so never touches the
// disk; only the whole new text is written, in one checked write.

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>

namespace zoza {

class IniSettings {
  public:
    IniSettings() = default;
    // The settings `ini` holds. A line the reader cannot take (no "=" and no
    // section, a section without its "]") is left out and the rest read, as
    // the toolkit's reader does; readWhole() then says so.
    explicit IniSettings(QByteArrayView ini);

    bool readWhole() const { return whole; }
    // Whether a change since reading changed any key or value.
    bool changed() const { return modified; }

    // As QSettings has them: keys are relative to the group begun, a "/"
    // separates groups, and the value of a key read from the text is a
    // string, a list of strings or what its "@" form encodes.
    QVariant value(QAnyStringView key, const QVariant& fallback = QVariant()) const;
    void setValue(QAnyStringView key, const QVariant& value);
    // Removes the key and every key below it; an empty key removes the group.
    void remove(QAnyStringView key);
    bool contains(QAnyStringView key) const;
    QStringList allKeys() const;
    QStringList childKeys() const;
    QStringList childGroups() const;
    void beginGroup(QAnyStringView prefix);
    void endGroup();
    QString group() const;

    // The INI text of the settings, as the toolkit writes it.
    QByteArray text() const;

  private:
    QString fullKey(QAnyStringView key) const;

    // Every key, whole ("View/Zoom"), in the toolkit's order.
    std::map<QString, QVariant> values;
    QStringList groups;
    QString prefix; // the groups begun, each followed by "/"
    bool whole = true;
    bool modified = false;
};

} // namespace zoza
