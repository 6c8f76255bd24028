// The settings read and changed in memory, held to the toolkit's own reader
// and writer of INI files (QSettings) as the oracle: the same text is read
// as the same keys and values, the same changes write the same text, and
// every value written reads back as it was.

#include "ini_settings.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

QByteArray bytesOf(const QString& path)
{
    // The placeholder keeps a file that was never written from passing as an empty one in a
    // comparison.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // write returns the number of bytes taken, or -1 on failure, so a short write counts as
    // failure too. The file is closed, and so flushed, when the function returns, before a reader
    // opens it.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every key and value as the reader sees them, one line each.
template <typename Settings> QStringList contentOf(Settings& settings)
{
    QStringList lines;
    for (const QString& key : settings.allKeys()) {
        const QVariant value = settings.value(key);
        // The type name is part of the line, so a string and a byte array with the same characters
        // do not compare as equal. An invalid value has no type name and is shown as such.
        QString shown = QString::fromLatin1(value.typeName() ? value.typeName() : "invalid") + ": ";
        // toString gives nothing useful for a list of several entries, so the entries are joined.
        // Bytes are shown in hex, because decoding them as text could make different invalid bytes
        // look alike.
        if (value.metaType().id() == QMetaType::QStringList)
            shown += value.toStringList().join(QStringLiteral("|"));
        else if (value.metaType().id() == QMetaType::QByteArray)
            shown += QString::fromLatin1(value.toByteArray().toHex());
        else
            shown += value.toString();
        lines << key + QStringLiteral(" = ") + shown;
    }
    return lines;
}

// Texts as users, other programs and older versions leave them.
TEST(IniSettings, ReadsEveryTextAsQSettingsDoes)
{
    // Each text stands for one difficulty or a few related ones: comments and blank lines, a byte
    // order mark, Windows line ends, repeated sections and keys, lines without an equals sign, an
    // unclosed header, percent codes in keys, escapes, and the @ forms for typed values. Keys
    // under [General] belong to no group, whereas [%General] names a real group called General, so
    // inside is read as General/inside.
    const QByteArray texts[] = {
        "[View]\nZoom=120\n",
        "; a comment\n[View]\nZoom = 120 \n\n\n[Files]\nAutomaticBackup=true\n",
        "top=1\n[General]\nalso=2\n[%General]\ninside=3\n[general]\nlower=4\n",
        "\xef\xbb\xbf[View]\r\nZoom=120\r\nDark=true\r\n",
        "\xef\xbb\xbftop=1\n[View]\nZoom=120\n",
        "\xef\xbb\xbf; a comment\n[View]\nZoom=120\n",
        "[View]\nZoom=100\n[Other]\nx=1\n[View]\nZoom=120\nHide=1\n",
        "[A]\nx=1\nx=2\n",
        "[View]\nZoom=100\njunkline\n[Files]\nLast=a.gp5\n",
        "[View\nZoom=100\n",
        "[Keys]\nsp%20ace=1\nuni%U00e9=2\nslash\\inside=3\n%zz=4\n%U12=5\n",
        "[Groups\\Deeper]\nKey=1\n[Groups]\nDeeper\\Other=2\n",
        "[Values]\n"
        "quoted=\" lead and trail \"\n"
        "comma=a, b , c\n"
        "qcomma=\"a, b\", c\n"
        "empty=\n"
        "escapes=tab\\there\\nline\\\\back\\\"q\\a\\b\\f\\r\\v\\?\\'\\z\n"
        "hex=\\x41\\x42z\\x3042 and \\x\n"
        "oct=\\101\\60x\\0\n"
        "cont=first\\\nsecond\n"
        "semi=before;after\n"
        "qsemi=\"before;after\"\n"
        "eq=a=b\n"
        "spaces=  inner  spaces  \n"
        "tabs=\ttabbed\t\n"
        "trailing=text   \\\n"
        "utf8=caf\xc3\xa9 \xf0\x9f\x8e\xb8\n"
        "latin=caf\xe9\n"
        "nul=a\\0\\x31\n",
        "[Forms]\n"
        "ba=@ByteArray(\\0\\x1\\xff())\n"
        "str=@String(a\\0\\x31)\n"
        "inv=@Invalid()\n"
        "rect=@Rect(1 2 3 4)\n"
        "size=@Size(5 6)\n"
        "point=@Point(-7 8)\n"
        "badrect=@Rect(1 2)\n"
        "at=@@x\n"
        "plainat=@plain\n"
        "list=a, @@b, @Invalid()\n"
        "variant=@Variant(\\0\\0\\0\\n\\0\\0\\0\\x6\\0h\\0i)\n",
        "no section line\n[S]\nk=v\n",
        "[S]\nk=\"unclosed, quote\nnext=1\n",
    };
    QTemporaryDir dir;
    int n = 0;
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // A new file name for every text, since QSettings may hold on to what it has read for a
        // name already used.
        const QString path = dir.filePath(QStringLiteral("read%1.ini").arg(n++));
        ASSERT_TRUE(writeBytes(path, text));
        QSettings oracle(path, QSettings::IniFormat);
        const QStringList expected = contentOf(oracle);
        zoza::IniSettings settings(text);
        EXPECT_EQ(contentOf(settings), expected);
        // Damage must be reported exactly when the oracle reports it. The contents are compared
        // first in either case, so the lines around a damaged one must still be read the same way.
        EXPECT_EQ(settings.readWhole(), oracle.status() == QSettings::NoError);
    }
}

// Every kind of value the program stores, and texts with every character
// that needs care.
TEST(IniSettings, WritesEveryValueAsQSettingsDoesAndReadsItBack)
{
    // Includes the zero byte and the bytes above 127, which are not valid UTF-8 on their own.
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte += char(i);
    // The control characters end with 0x1f, and the value below appends 1a. Written plainly after
    // a hex escape, those two would be read as further hex digits, \x1f1a instead of \x1f followed
    // by text. Text/Nul sets the same trap with a 1 after the zero character.
    QString everyControl;
    for (ushort c = 0; c < 0x20; ++c)
        everyControl += QChar(c);
    // The integers reach past the 32-bit limits: 1 shifted left by 40 needs a 64-bit type, and
    // 4000000000 does not fit a signed int. The keys need care as well, with spaces, a percent
    // sign, letters outside ASCII, a group really called General and a key outside any group.
    const std::vector<std::pair<QString, QVariant>> values = {
        {"View/Zoom", 120},
        {"View/Scale", 1.25},
        {"View/Tenth", 0.1},
        {"View/Negative", -40},
        {"View/Big", qlonglong(1) << 40},
        {"View/Unsigned", 4000000000u},
        {"View/Dark", true},
        {"Text/Empty", QString()},
        {"Text/Plain", "plain text"},
        {"Text/Spaces", "  lead and trail  "},
        {"Text/Specials", "a;b,c=d\"e\\f"},
        {"Text/Controls", everyControl + "1a"},
        {"Text/Nul", QString("a") + QChar(0) + "1"},
        {"Text/At", "@at the start"},
        {"Text/Unicode", QString::fromUtf8("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb8")},
        {"Text/Path", "C:\\Users\\me\\song.gp5"},
        {"Lists/Recent", QStringList{"/a/one.gp5", "/b/two, with comma.gp5", " spaced ", "", "@at"}},
        {"Lists/One", QStringList{"only"}},
        {"Lists/Empty", QStringList{}},
        {"Lists/Variants", QVariantList{1, "two", 3.5}},
        {"Lists/SingleVariant", QVariantList{7}},
        {"Bytes/Layout", everyByte},
        {"Bytes/Empty", QByteArray()},
        {"Geometry/Rect", QRect(1, -2, 300, 400)},
        {"Geometry/Size", QSize(640, 480)},
        {"Geometry/Point", QPoint(-5, 9)},
        {"Other/Map", QVariantMap{{"a", 1}, {"b", "two"}}},
        {"Other/Time", QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15), Qt::UTC)},
        {"Other/Invalid", QVariant()},
        {"top", "outside any group"},
        {"General/inside", "in a group of that name"},
        {"Keys/with space", 1},
        {QString::fromUtf8("Keys/caf\xc3\xa9"), 2},
        {QString::fromUtf8("Keys/\xe6\x97\xa5"), 3},
        {"Keys/per%cent", 4},
        {"Deep/er/and/deeper", 5},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("written.ini");
    {
        // The block matters: QSettings writes its pending changes when it is destroyed, so the
        // file is complete by the time it is compared.
        QSettings oracle(path, QSettings::IniFormat);
        for (const auto& [key, value] : values)
            oracle.setValue(key, value);
    }
    zoza::IniSettings settings;
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
    // Byte for byte, which also covers the order of sections and keys, the quoting and the line
    // ends.
    EXPECT_EQ(settings.text(), bytesOf(path));

    // Read back, by both readers, each value is what was set. (QSettings
    // keeps what it wrote for the file of that name: the file is read under
    // another.)
    const QString copy = dir.filePath("copy.ini");
    ASSERT_TRUE(QFile::copy(path, copy));
    QSettings oracle(copy, QSettings::IniFormat);
    const zoza::IniSettings readBack(settings.text());
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key.toStdString());
        const QVariant expected = oracle.value(key);
        EXPECT_EQ(readBack.value(key), expected);
        // The file holds text, so the number 120 comes back as the string 120 and only the texts
        // can be compared. Lists of variants are held to the oracle's reading alone.
        if (value.metaType().id() != QMetaType::QVariantList)
            EXPECT_EQ(expected.toString(), value.toString());
    }
}

// The changes an edit makes, made on a file by QSettings and in memory: the
// same keys are left and the same text is written.
TEST(IniSettings, ChangesAsQSettingsDoes)
{
    const QByteArray before = "top=1\n[View]\nZoom=100\nDark=true\n[Shortcuts]\nFile_Open=Ctrl+O\n"
                              "File_Save=Ctrl+S\n[Tunings]\nLibrary=[]\nSub\\Key=1\n";
    // Holds the same edit twice, since a std::function takes one fixed argument type and the two
    // settings classes are different types.
    struct Case {
        const char* name;
        std::function<void(QSettings&)> onFile;
        std::function<void(zoza::IniSettings&)> inMemory;
    };
    // The same steps for either kind of settings.
    const auto both = [](const char* name, auto steps) {
        // steps is a generic lambda, instantiated once for each class. Both wrappers capture it by
        // value, because the argument is gone once both returns.
        return Case{name, [steps](QSettings& s) { steps(s); }, [steps](zoza::IniSettings& s) { steps(s); }};
    };
    const Case cases[] = {
        both("a key changed and one added",
             [](auto& s) {
                 s.setValue("View/Zoom", 120);
                 s.setValue("New/Key", "value");
             }),
        both("a key and a group removed",
             [](auto& s) {
                 s.remove("View/Dark");
                 // Names a group, not a key: Library and the deeper Sub/Key must both go.
                 s.remove("Tunings");
             }),
        both("within groups",
             [](auto& s) {
                 s.beginGroup("Shortcuts");
                 s.setValue("Edit_Undo", "Ctrl+Z");
                 s.remove("File_Save");
                 s.beginGroup("Nested");
                 s.setValue("Deep", 1);
                 s.endGroup();
                 // Query results are stored as values, so that a difference in them shows up in
                 // the text compared at the end. Only direct children count here, so Deep in the
                 // group Nested is not among them.
                 s.setValue("Keys", s.childKeys().join(','));
                 s.setValue("Groups", s.childGroups().join(','));
                 s.endGroup();
                 // contains is true for keys only. Shortcuts is just a group, so the second part
                 // holds and true is stored.
                 s.setValue("Has", s.contains("Shortcuts/File_Open") && !s.contains("Shortcuts"));
                 // Extra slashes are dropped, which leaves the key Slashes/Key.
                 s.setValue("//Slashes//Key//", 2);
             }),
        both("the group removed within it",
             [](auto& s) {
                 s.beginGroup("View");
                 // An empty key means the current group: here the keys of View go, while at the
                 // top level, in the last case, everything does.
                 s.remove("");
                 s.endGroup();
             }),
        both("groups listed in order",
             [](auto& s) {
                 s.beginGroup("Order");
                 // Chosen so that sorting whole keys and sorting group names disagree: a dot comes
                 // before a slash, so a.b/z precedes a/x although a precedes a.b. The group a has
                 // two keys but must be listed once, and b is a key, not a group.
                 for (const char* key : {"a/x", "a.b/z", "a/y", "B/q", "b"})
                     s.setValue(key, 1);
                 s.setValue("Groups", s.childGroups().join(','));
                 s.endGroup();
             }),
        both("everything removed", [](auto& s) { s.remove(""); }),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("edited.ini");
        // Both sides start from the same bytes, one through a file and the other in memory.
        ASSERT_TRUE(writeBytes(path, before));
        {
            // Closed before the comparison so that the edits are written to disk.
            QSettings oracle(path, QSettings::IniFormat);
            c.onFile(oracle);
        }
        zoza::IniSettings settings(before);
        c.inMemory(settings);
        EXPECT_TRUE(settings.changed());
        EXPECT_EQ(settings.text(), bytesOf(path));
    }
    // Reading, or setting what is there, changes nothing.
    zoza::IniSettings settings(before);
    (void)settings.value("View/Zoom");
    // Sets the very value just read, which must not mark the settings as changed.
    settings.setValue("View/Zoom", settings.value("View/Zoom"));
    EXPECT_FALSE(settings.changed());
}

} // namespace
