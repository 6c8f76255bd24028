/*
 * Carries a song's text fields and notice between three forms: members of a JSON song, plain text
 * values in an INI settings file, and editors on a preferences page. The page loads the stored
 * values over the song it is given, fills its editors from the result, and on saving builds an
 * edited song to compare with the loaded one. The key and label lists are matched by index, and
 * loading, saving and the page's rows all walk the same default keys. The notice takes its own
 * path, since the song holds it as lines while the settings and the editor hold one text.
 */
#include "score_information_defaults.h"

#include "document_access.h"

#include <QFormLayout>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>

namespace doc = zoza::doc;
using zoza::Json;

namespace {

const QString defaultsGroup = QStringLiteral("ScoreInformationDefaults/");

// An absent key gives an empty text, so the editors can be filled from a song that lacks some
// fields.
QString stringMember(const Json& info, const QString& key)
{
    return QString::fromStdString(info.value(key.toStdString(), std::string()));
}

} // namespace

const QStringList& scoreInformationKeys()
{
    namespace song = doc::song;
    // Order matters: labels are paired with these keys by index, and the default lists drop the
    // first two entries by position.
    static const QStringList keys = {song::title,     song::subtitle, song::artist,
                                     song::album,     song::words,    song::music,
                                     song::copyright, song::tab,      song::instructions};
    return keys;
}

const QStringList& scoreInformationLabels()
{
    static const QStringList labels = {"Title", "Subtitle",  "Artist", "Album",       "Words",
                                       "Music", "Copyright", "Tab",    "Instructions"};
    return labels;
}

const QStringList& scoreInformationDefaultKeys()
{
    // Skips title and subtitle; the labels must be cut at the same index to stay paired.
    static const QStringList keys = scoreInformationKeys().mid(2);
    return keys;
}

const QStringList& scoreInformationDefaultLabels()
{
    static const QStringList labels = scoreInformationLabels().mid(2);
    return labels;
}

QString noticeText(const Json& info)
{
    const Json& notice = info.at(doc::song::notice);
    if (notice.is_null())
        return QString();
    if (notice.is_string())
        return QString::fromStdString(notice.get<std::string>());
    QStringList lines;
    for (const Json& line : notice)
        lines << QString::fromStdString(line.get<std::string>());
    return lines.join(QLatin1Char('\n'));
}

void setNoticeText(Json& info, const QString& text)
{
    // Keeps the stored form when the text is the same: a notice held as the string "a" would
    // otherwise become ["a"], and saveDefaults would take that for an edit.
    if (text == noticeText(info))
        return;
    Json lines = Json::array();
    // Splitting an empty text would give one empty line, so it is stored as an empty array
    // instead. "a\n\nb" becomes ["a", "", "b"].
    if (!text.isEmpty())
        for (const QString& line : text.split(QLatin1Char('\n')))
            lines.push_back(line.toStdString());
    info[doc::song::notice] = std::move(lines);
}

zoza::FileWriteResult saveScoreInformationDefaults(const QString& settingsFile, const Json& info)
{
    // The edit runs before writeSettings returns, so capturing info by reference is sound.
    return writeSettings(
        settingsFile,
        [&](IniSettings& settings) {
            for (const QString& key : scoreInformationDefaultKeys())
                settings.setValue(defaultsGroup + key,
                                  QString::fromStdString(info.at(key.toStdString()).get<std::string>()));
            settings.setValue(defaultsGroup + QStringLiteral("notice"), noticeText(info));
        },
        SettingsFailureNotice::CallerTells);
}

Json loadScoreInformationDefaults(const QString& settingsFile, Json info)
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    // Presence decides, not content: a default stored as empty text still replaces the song's
    // value.
    for (const QString& key : scoreInformationDefaultKeys())
        if (settings.contains(defaultsGroup + key))
            info[key.toStdString()] = settings.value(defaultsGroup + key).toString().toStdString();
    const QString noticeKey = defaultsGroup + QStringLiteral("notice");
    if (settings.contains(noticeKey))
        setNoticeText(info, settings.value(noticeKey).toString());
    return info;
}

QPlainTextEdit* makeScoreTextEdit(const QString& objectName, const QString& text)
{
    auto* edit = new QPlainTextEdit(text);
    edit->setObjectName(objectName);
    edit->setWordWrapMode(QTextOption::WordWrap);
    return edit;
}

QPlainTextEdit* makeNoticeEdit(const QString& objectName, const QString& text)
{
    QPlainTextEdit* edit = makeScoreTextEdit(objectName, text);
    edit->setMinimumHeight(110);
    edit->setFrameShape(QFrame::Box);
    edit->setFrameShadow(QFrame::Plain);
    edit->setLineWidth(1);
    edit->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid palette(mid); border-radius: 0px; "
                                       "background: palette(base); color: palette(text); }"));
    return edit;
}

// Keeps two copies of the song: one overlaid with the stored defaults, which fills the editors,
// and one as passed in, for resetFields.
DefaultScoreInformationEditor::DefaultScoreInformationEditor(const Json& info, const QString& settingsFile,
                                                             QWidget* parent)
    : QWidget(parent), loaded(loadScoreInformationDefaults(settingsFile, info)), factory(info)
{
    setObjectName(QStringLiteral("DefaultScoreInformationEditor"));
    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const QStringList& keys = scoreInformationDefaultKeys();
    const QStringList& labels = scoreInformationDefaultLabels();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        auto* edit = new QLineEdit(stringMember(loaded, keys[i]));
        edit->setObjectName(QStringLiteral("Default_") + keys[i]);
        fieldEdits.insert(keys[i], edit);
        form->addRow(labels[i], edit);
    }
    noticeEdit = makeNoticeEdit(QStringLiteral("Default_notice"), noticeText(loaded));
    form->addRow(QStringLiteral("Notice"), noticeEdit);
}

DefaultScoreInformationEditor::~DefaultScoreInformationEditor() = default;

void DefaultScoreInformationEditor::resetFields(bool visibleOnly)
{
    // Visibility is asked relative to this page, so a field counts as visible even while the page
    // itself is not on screen. Only the editors change here; the settings file is written by
    // saveDefaults.
    for (auto it = fieldEdits.cbegin(); it != fieldEdits.cend(); ++it)
        if (!visibleOnly || it.value()->isVisibleTo(this))
            it.value()->setText(stringMember(factory, it.key()));
    if (!visibleOnly || noticeEdit->isVisibleTo(this))
        noticeEdit->setPlainText(noticeText(factory));
}

zoza::FileWriteResult DefaultScoreInformationEditor::saveDefaults(const QString& settingsFile) const
{
    // Starting from the loaded song leaves members without an editor equal, so the comparison
    // below sees only edits made here. Every default key is set in the copy, which the save relies
    // on when it reads them with at().
    Json edited = loaded;
    for (auto it = fieldEdits.cbegin(); it != fieldEdits.cend(); ++it)
        edited[it.key().toStdString()] = it.value()->text().toStdString();
    setNoticeText(edited, noticeEdit->toPlainText());
    if (edited == loaded)
        return {};
    return saveScoreInformationDefaults(settingsFile, edited);
}
