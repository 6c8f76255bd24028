#pragma once

// What a folder holds and when it last changed, for tests that check a
// folder was left as it was: a name made in it and removed again, even for
// a moment, changes its time.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

struct FolderState {
    QStringList entries;
    mode_t mode = 0;
    struct timespec changed {};

    bool operator==(const FolderState& other) const
    {
        return entries == other.entries && mode == other.mode && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
};

inline FolderState folderState(const QString& folder)
{
    FolderState state;
    state.entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    struct stat status {};
    if (::stat(QFile::encodeName(folder).constData(), &status) == 0) {
        state.mode = status.st_mode;
        state.changed = status.st_mtim;
    }
    return state;
}
