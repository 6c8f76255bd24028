#pragma once

// Crash diagnostics. When the process dies from a fatal signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) or from std::terminate, the handlers leave
// a short reason file ("crash-reason.txt") and a text backtrace
// ("last-crash.dmp") in the folder "crash-reports" of the per-user local
// application data. The next start turns them into a dated report that the
// user is offered.
//
// Editing commands that may crash mark what they are doing with a
// CrashOperationScope and advance its stage with setCrashStage; the mark goes
// into the reason file:
//
//     CrashOperationScope scope(CrashOperationInsertBar, barCount, trackCount,
//                               currentTrack, currentBar, undoBytes);
//     setCrashStage(CrashStageValidation);
//     ...
//     setCrashStage(CrashStageCompleted);

#include <QString>
#include <QtGlobal>

// The operations a scope can mark; each is written by its text.
enum CrashOperation : int {
    CrashOperationNone = 0,            // "None"
    CrashOperationRightArrowAtEnd = 1, // "Right Arrow at end of score"
    CrashOperationInsertBar = 2,       // "Insert bar"
    CrashOperationUndoInsertBar = 3,   // "Undo insert bar"
    CrashOperationRedoInsertBar = 4,   // "Redo insert bar"
};

// The stages of a marked operation; codes without a text are written "Idle".
enum CrashStage : int {
    CrashStageIdle = 0,
    CrashStageEntered = 1,
    CrashStageNavigation = 2,
    CrashStageValidation = 3,
    CrashStageReservingMemory = 4,
    CrashStageRegisteringUndo = 5,
    CrashStageModifyingScore = 6,
    CrashStageRetiming = 7,
    CrashStageUpdatingOverview = 8,
    CrashStageUpdatingNotation = 9,
    CrashStageRestoringSelection = 10,
    CrashStageCompleted = 11,
};

// What the previous run left behind; all empty when it ended normally.
struct PreviousCrashReport {
    QString reportText;   // the full report
    QString reportPath;   // "crash-<stamp>.txt"; empty when it could not be saved (the text says why)
    QString minidumpPath; // the backtrace file, empty when the crash left none
};

// Creates the crash folder, deletes the stale "operation-in-progress.txt" and
// "last-operation.txt", and installs the signal handlers (on an alternate
// stack for the calling thread) and the terminate handler. Call once at start,
// on the interface thread, after the application version is set. The folder
// is never made in a read-only folder, nor taken through a link in its place
// (nor are the files in it): no crash is then kept or reported, and one line
// on the standard error says why.
void installCrashHandlers();

// Turns a reason file left by the previous run into the dated report
// "crash-<UTC yyyyMMdd-HHmmss-zzz>.txt", moves the backtrace beside it as
// ".dmp", deletes the reason file and returns the report. Without a reason
// file it returns an empty report and changes nothing.
PreviousCrashReport reportPreviousCrash();

// Marks an operation for the reason file while it lives. A scope opened
// while another is active only records itself as the nested operation.
class CrashOperationScope {
  public:
    CrashOperationScope(int operation, int barCount, int trackCount, int currentTrack, int currentBar,
                        qint64 undoBytes);
    ~CrashOperationScope();
    CrashOperationScope(const CrashOperationScope&) = delete;
    CrashOperationScope& operator=(const CrashOperationScope&) = delete;

  private:
    bool outerScope = false;
    bool nestedScope = false;
};

// Records the stage of the marked operation; does nothing while none is marked.
void setCrashStage(int stage);
