// Where the user works: the recently opened or saved scores (newest first, at
// most ten), the folder of the last score, the folder of the last imported
// file, and the file dialog that opens and saves scores.

#include "document_controller.h"

#include "preferences.h"
#include "settings_file.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QSettings>

namespace zoza::window {

namespace {

constexpr int recentLimit = 10;

const QString recentKey = QStringLiteral("Files/RecentScores");
const QString lastFolderKey = QStringLiteral("Files/LastFolder");
const QString importFolderKey = QStringLiteral("Files/ImportFolder");

// The list as the settings hold it, without empty entries, at most ten.
QStringList recentList(const QVariant& stored)
{
    QStringList list = stored.toStringList();
    list.removeAll(QString());
    return list.mid(0, recentLimit);
}

} // namespace

void DocumentController::addRecentFile()
{
    if (currentPath.isEmpty())
        return;
    const QString entry = QDir::cleanPath(QFileInfo(currentPath).absoluteFilePath());
    const QString lastFile = context.preferences.lastFile;
    // The list is read within the write, under its lock: another running
    // copy of the program may have added a score since this one last read it.
    (void)writeSettings(context.settingsPath, [&entry, &lastFile](IniSettings& settings) {
        QStringList list = recentList(settings.value(recentKey, QStringList{lastFile}));
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            if (QDir::cleanPath(list.at(i)).compare(entry, Qt::CaseInsensitive) == 0)
                list.removeAt(i);
        }
        list.prepend(entry);
        settings.setValue(recentKey, list.mid(0, recentLimit));
    });
    context.preferences.lastFile = currentPath;
    context.savePreferences();
}

QStringList DocumentController::recentScores() const
{
    const QSettings settings(context.settingsPath, QSettings::IniFormat);
    return recentList(settings.value(recentKey, QStringList{context.preferences.lastFile}));
}

QString DocumentController::chooseScoreFile(bool save, const QString& suggestedName)
{
    const QString folder = QSettings(context.settingsPath, QSettings::IniFormat)
                               .value(lastFolderKey, QDir::homePath())
                               .toString();
    QFileDialog dialog(&context.window,
                       save ? QStringLiteral("Save GP5 score") : QStringLiteral("Open score"), folder,
                       save ? QStringLiteral("Zororo Pro 5 (*.gp5)")
                            : QStringLiteral("Zororo Pro (*.gp *.gpx *.gp8 *.gp7 *.gp3 *.gp4 *.gp5)"));
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("gp5"));
        dialog.selectFile(suggestedName);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The folder shown is remembered even when the dialog was cancelled.
    const QString shown = dialog.directory().absolutePath();
    (void)writeSettings(context.settingsPath,
                        [&shown](IniSettings& settings) { settings.setValue(lastFolderKey, shown); });
    const QStringList chosen = dialog.selectedFiles();
    return accepted && !chosen.isEmpty() ? chosen.front() : QString();
}

void DocumentController::rememberLastFolder(const QString& path)
{
    (void)writeSettings(context.settingsPath, [&path](IniSettings& settings) {
        settings.setValue(lastFolderKey, QFileInfo(path).absolutePath());
    });
}

void DocumentController::rememberImportFolder(const QString& path)
{
    (void)writeSettings(context.settingsPath, [&path](IniSettings& settings) {
        settings.setValue(importFolderKey, QFileInfo(path).absolutePath());
    });
}

QString DocumentController::importFolder() const
{
    const QSettings settings(context.settingsPath, QSettings::IniFormat);
    return settings.value(importFolderKey, settings.value(lastFolderKey, QDir::homePath())).toString();
}

} // namespace zoza::window
