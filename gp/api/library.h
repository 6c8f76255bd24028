#pragma once

// The exported interface of the score-format library: reading score files
// into score documents and writing score documents as verified GP5 files.
// Failures are exceptions derived from std::runtime_error with a message for
// the user; those of decode and readFile are zoza::ReadFailure
// (read_failure.h), which also names the kind of failure.

#include <QByteArray>
#include <QString>
#include "zoza_json.h"

namespace zoza {
class FilePlace;
}

#define ZELK_GP_EXPORT __attribute__((visibility("default")))

namespace zoza::gp {

// The bytes of a score file as a score document. Inputs beginning with "PK",
// "BCFS" or "BCFZ" go to the archive import; everything else is read as a
// Zororo Pro 3, 4 or 5 file. Inputs over 128 MiB are refused.
ZELK_GP_EXPORT zoza::Json decode(const QByteArray& bytes);

// A score document as the bytes of a complete GP5 file.
ZELK_GP_EXPORT QByteArray encode(const zoza::Json& document);

// decode(readScoreFileBytes(path)).
ZELK_GP_EXPORT zoza::Json readFile(const QString& path);

// Writes the document as a GP5 file at path, only after proving that the bytes
// read back as the same score; see save_file.cpp. Returns the save result
// {"sha256", "version", "verified", "method", "bytes"}; *report (may be null)
// receives the place of a refusal.
ZELK_GP_EXPORT zoza::Json saveFile(const zoza::Json& document, const QString& path,
                                       const QString& openedPath, zoza::Json* report);

// The same at a place resolved by the caller, who does more in its folder
// (a backup of the file there, a download's own name): the score opened
// there is read, and the file written, in that folder.
ZELK_GP_EXPORT zoza::Json saveFile(const zoza::Json& document, const zoza::FilePlace& place,
                                   const QString& openedPath, zoza::Json* report);

// The whole file, at most 128 MiB. Only a regular file is read: a pipe, a
// device or a folder is refused before anything waits on it.
QByteArray readScoreFileBytes(const QString& path);

// The same for the file at a resolved place, read in its folder.
QByteArray readScoreFileBytes(const zoza::FilePlace& place);

// Loads on threads that nothing waits for, and the end of the program.
//
// A load whose read may never return (a file on a stalled mount) runs on a
// thread of its own that the program does not wait for. Once the program
// returns from its main function, the exit handlers destroy static objects
// (the default objects every document is copied from among them), so a load
// must not go on decoding then. A thread that loads holds a LoadThread for
// all its work, including handing its result over; decoding passes safe
// points often. stopLoadsForExit(), called as the program ends, waits until
// every such thread has reached a safe point or finished; a thread then
// stops where it is for good and the end of the process ends it. A thread
// blocked in a read is not waited for: it is held as it comes back.
// Threads that hold no LoadThread (a synchronous read) are never stopped.
class ZELK_GP_EXPORT LoadThread {
  public:
    LoadThread();
    ~LoadThread();
    LoadThread(const LoadThread&) = delete;
    LoadThread& operator=(const LoadThread&) = delete;
};

// Held around a wait that may never end (the read of the file): the program's
// end does not wait for the thread meanwhile, and when the wait returns after
// the end began, the thread stops there.
class ZELK_GP_EXPORT OutsideLoad {
  public:
    OutsideLoad();
    ~OutsideLoad();
    OutsideLoad(const OutsideLoad&) = delete;
    OutsideLoad& operator=(const OutsideLoad&) = delete;

  private:
    const bool left_;
};

// A point where a load may stop for good once the program ends: the
// application's own long work in a load (the compile of the decoded score)
// passes it often. On a thread that does not load it returns at once. It
// also checks the open's account the thread charges (open_account.h).
ZELK_GP_EXPORT void loadSafePoint();
// The same stop for the program's end alone, without the account: the one an
// open's account makes at each of its own safe points.
ZELK_GP_EXPORT void loadExitPoint();

// Called once by the program as it ends, before its static objects go:
// returns when no load runs past a safe point. Loads started afterwards stop
// at once.
ZELK_GP_EXPORT void stopLoadsForExit();

// For tests of the program's end: called on a load's thread as it begins
// (true) and as it ends (false) the merge of a track's staves; nullptr: none.
ZELK_GP_EXPORT void setStaffMergeHookForTests(void (*hook)(bool beginning));

} // namespace zoza::gp
