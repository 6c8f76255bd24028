#include "crash_diagnostics.h"

#include "atomic_file_write.h"
#include "files.h"
#include "internal/crash_state.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* reasonFileName = "crash-reason.txt";
// The most of the reason file read: the handlers write a few hundred bytes;
// a file of a megabyte is no reason file of theirs.
constexpr qint64 maxReasonFileBytes = 1024 * 1024;
constexpr const char* dumpFileName = "last-crash.dmp";
constexpr const char* staleFileNames[] = {"operation-in-progress.txt", "last-operation.txt"};
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int maxBacktraceFrames = 128;

// The handlers run on this stack, so that a stack overflow can still be reported.
alignas(16) char alternateStack[256 * 1024];

// Copies at most capacity - 1 bytes and terminates.
void copyCut(char* target, std::size_t capacity, const QByteArray& source)
{
    const std::size_t length = std::min<std::size_t>(std::size_t(source.size()), capacity - 1);
    std::memcpy(target, source.constData(), length);
    target[length] = '\0';
}

// ---- Everything from here to the handlers is async-signal-safe: no
// allocation, no locks, only write(2) and friends.

void writeCrashText(int fd, const char* text)
{
    std::size_t length = 0;
    while (text[length])
        ++length;
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= std::size_t(written);
    }
}

void writeCrashNumber(int fd, long long value)
{
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    *--p = '\0';
    unsigned long long magnitude = value < 0 ? 0ull - (unsigned long long)value : (unsigned long long)value;
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        *--p = '-';
    writeCrashText(fd, p);
}

// "0x" and sixteen upper-case hexadecimal digits.
void writeCrashHex(int fd, unsigned long long value)
{
    char text[19] = "0x";
    for (int i = 0; i < 16; ++i)
        text[2 + i] = "0123456789ABCDEF"[(value >> (60 - 4 * i)) & 0xf];
    text[18] = '\0';
    writeCrashText(fd, text);
}

const char* operationText(int code)
{
    switch (code) {
    case CrashOperationRightArrowAtEnd:
        return "Right Arrow at end of score";
    case CrashOperationInsertBar:
        return "Insert bar";
    case CrashOperationUndoInsertBar:
        return "Undo insert bar";
    case CrashOperationRedoInsertBar:
        return "Redo insert bar";
    default:
        return "None";
    }
}

const char* stageText(int code)
{
    static constexpr const char* texts[] = {"Idle",
                                            "Entered",
                                            "Navigation",
                                            "Validation",
                                            "Reserving memory",
                                            "Registering undo",
                                            "Modifying score",
                                            "Retiming",
                                            "Updating overview",
                                            "Updating notation",
                                            "Restoring selection",
                                            "Completed"};
    return code >= 0 && code < int(std::size(texts)) ? texts[code] : "Idle";
}

// The marked operation, when there is one.
void writeCrashContext(int fd)
{
    const CrashDiagnosticsState& s = crashDiagnosticsState();
    if (!s.operationActive.load())
        return;
    writeCrashText(fd, "Active operation: ");
    writeCrashText(fd, operationText(s.activeOperation.load(std::memory_order_relaxed)));
    writeCrashText(fd, "\nNested operation: ");
    writeCrashText(fd, operationText(s.nestedOperation.load(std::memory_order_relaxed)));
    writeCrashText(fd, "\nLast stage: ");
    writeCrashText(fd, stageText(s.lastStage.load(std::memory_order_relaxed)));
    writeCrashText(fd, "\nBars: ");
    writeCrashNumber(fd, s.barCount.load(std::memory_order_relaxed));
    writeCrashText(fd, "\nTracks: ");
    writeCrashNumber(fd, s.trackCount.load(std::memory_order_relaxed));
    writeCrashText(fd, "\nTrack: ");
    writeCrashNumber(fd, s.currentTrack.load(std::memory_order_relaxed) + 1ll);
    writeCrashText(fd, "\nBar: ");
    writeCrashNumber(fd, s.currentBar.load(std::memory_order_relaxed) + 1ll);
    writeCrashText(fd, "\nUndo history (bytes): ");
    writeCrashNumber(fd, s.undoBytes.load(std::memory_order_relaxed));
    writeCrashText(fd, "\n");
}

// Makes the file `name` anew in the crash folder. A file of that name left by
// an earlier crash goes first; so does a link there, which is never followed
// (the folder may be a user's, run by the administrator).
int createCrashFile(const char* name)
{
    const int folder = crashDiagnosticsState().folderDescriptor.load();
    if (folder < 0)
        return -1;
    ::unlinkat(folder, name, 0);
    return ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// The reason file: a heading, the version, the failure code and fault
// address when not 0, and the marked operation.
void writeReasonFile(const char* heading, unsigned code, unsigned long long address)
{
    const CrashDiagnosticsState& s = crashDiagnosticsState();
    const int fd = createCrashFile(reasonFileName);
    if (fd < 0)
        return;
    writeCrashText(fd, heading);
    writeCrashText(fd, "Application version: ");
    writeCrashText(fd, s.versionText);
    writeCrashText(fd, "\n");
    if (code != 0) {
        writeCrashText(fd, "Failure code: ");
        writeCrashHex(fd, code);
        writeCrashText(fd, "\n");
    }
    if (address != 0) {
        writeCrashText(fd, "Fault address: ");
        writeCrashHex(fd, address);
        writeCrashText(fd, "\n");
    }
    writeCrashContext(fd);
    ::close(fd);
}

// A text backtrace of the crashing thread, in place of a memory dump.
void writeCrashBacktrace()
{
    const int fd = createCrashFile(dumpFileName);
    if (fd < 0)
        return;
    void* frames[maxBacktraceFrames];
    const int count = ::backtrace(frames, maxBacktraceFrames);
    writeCrashText(fd, "Backtrace of the crashing thread:\n");
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

void crashSignalHandler(int signal, siginfo_t* info, void*)
{
    if (!crashDiagnosticsState().crashHandling.exchange(true)) {
        // Only a fault raised by the processor has an address; a signal sent
        // by raise() or kill() (si_code 0 or below) has none.
        const unsigned long long address =
            info && info->si_code > 0 && signal != SIGABRT ? (unsigned long long)(uintptr_t)info->si_addr : 0;
        writeReasonFile("Fatal signal\n", unsigned(signal), address);
        writeCrashBacktrace();
    }
    // The handler was installed with SA_RESETHAND: raising again ends the
    // process with the signal's own default action once this handler returns.
    ::raise(signal);
}

[[noreturn]] void crashTerminateHandler()
{
    if (!crashDiagnosticsState().crashHandling.exchange(true)) {
        writeReasonFile("Uncaught C++ exception (std::terminate)\n", 0, 0);
        writeCrashBacktrace();
    }
    std::abort();
}

} // namespace

CrashDiagnosticsState& crashDiagnosticsState()
{
    static CrashDiagnosticsState* state = new CrashDiagnosticsState;
    return *state;
}

void prepareCrashFolder()
{
    CrashDiagnosticsState& s = crashDiagnosticsState();
    s.crashFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                    QStringLiteral("/crash-reports");
    copyCut(s.versionText, sizeof s.versionText, QCoreApplication::applicationVersion().toUtf8());
    if (const int earlier = s.folderDescriptor.exchange(-1); earlier >= 0)
        zoza::platform::closeFile(earlier);
    // Never made in a read-only folder, nor taken through a link in its
    // place; without it no crash is kept, which the user is told once.
    zoza::OwnFolder folder(s.crashFolder);
    if (!folder.isOpen()) {
        const QString told =
            QStringLiteral("Crash reports are not kept: ") + folder.reason() + QLatin1Char('\n');
        std::fputs(told.toLocal8Bit().constData(), stderr);
        return;
    }
    for (const char* name : staleFileNames)
        zoza::platform::removeIn(folder.descriptor(), name);
    s.folderDescriptor = folder.release();
}

void installCrashHandlers()
{
    prepareCrashFolder();

    // The first backtrace loads the unwinder; doing it now keeps that
    // allocation out of the handlers.
    void* frames[2];
    ::backtrace(frames, 2);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = crashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : fatalSignals)
        ::sigaction(signal, &action, nullptr);
    std::set_terminate(crashTerminateHandler);
}

PreviousCrashReport reportPreviousCrash()
{
    const int folder = crashDiagnosticsState().folderDescriptor.load();
    if (folder < 0)
        return {};
    // Every name is looked at in the folder held open, a link there as the
    // link: a link never leads the report to read or write another file.
    const auto exists = [folder](const QString& name) {
        return zoza::platform::statusIn(folder, QFile::encodeName(name).constData()).kind !=
               zoza::platform::NodeKind::Nothing;
    };
    if (!exists(QLatin1String(reasonFileName)))
        return {};

    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // Reports made within one millisecond get a count, so no report replaces another.
    const QString stamped = QStringLiteral("crash-") + stamp;
    QString base = stamped;
    for (int n = 2; exists(base + QStringLiteral(".txt")) || exists(base + QStringLiteral(".dmp")); ++n)
        base = stamped + QLatin1Char('-') + QString::number(n);
    const QString folderPath = crashDiagnosticsState().crashFolder + QLatin1Char('/');

    PreviousCrashReport report;
    report.reportText = QStringLiteral("Zoza Zororo terminated unexpectedly on the previous run.\n\n");
    // Only a regular file is read, and only as much as the handlers write:
    // a pipe under the name would hold the start, a device feed it without
    // end. And only one the handlers made: the program's user's, with no
    // other name (another user's hard link there would copy a file of
    // someone else's into the report).
    const zoza::platform::ReadOpening opening =
        zoza::platform::openOwnFileForReadingIn(folder, reasonFileName);
    QFile reason;
    QString unread;
    if (opening.notRegular)
        unread = QStringLiteral("Not a regular file of the program's own (a pipe, a device, a folder, a "
                                "link, a file of another user or one with other names)");
    else if (opening.descriptor < 0)
        unread = qt_error_string(opening.error);
    else if (!reason.open(opening.descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        unread = reason.errorString();
        zoza::platform::closeFile(opening.descriptor);
    }
    if (unread.isEmpty())
        report.reportText += QString::fromUtf8(reason.read(maxReasonFileBytes));
    else
        report.reportText +=
            QStringLiteral("The reason file could not be read: ") + unread + QLatin1Char('\n');
    reason.close();
    report.reportText += QLatin1Char('\n');

    if (exists(QLatin1String(dumpFileName))) {
        const QString moved = base + QStringLiteral(".dmp");
        const bool renamed = zoza::platform::renameToNewNameIn(folder, dumpFileName,
                                                               QFile::encodeName(moved).constData()) == 0;
        report.minidumpPath = folderPath + (renamed ? moved : QString::fromLatin1(dumpFileName));
        report.reportText += QStringLiteral("Backtrace: ") + report.minidumpPath + QLatin1Char('\n');
    }

    const QString reportPath = folderPath + base + QStringLiteral(".txt");
    const QString textBeforePath = report.reportText;
    report.reportText += QStringLiteral("Report: ") + reportPath + QLatin1Char('\n');

    // A report that cannot be written is still shown, saying why it is not on
    // the disk instead of naming a file that is not there; only a complete
    // file ever appears at its path.
    if (const zoza::FileWriteResult written = zoza::writeFileAtomically(
            zoza::FilePlace(folder, crashDiagnosticsState().crashFolder, base + QStringLiteral(".txt")),
            report.reportText.toUtf8()))
        report.reportPath = reportPath;
    else
        report.reportText = textBeforePath + QStringLiteral("The report could not be saved: ") +
                            written.reason + QLatin1Char('\n');
    // A folder under the name cannot be removed; it is moved beside the
    // report, so that the next start is not told of it again.
    if (zoza::platform::removeIn(folder, reasonFileName) == EISDIR)
        zoza::platform::renameToNewNameIn(folder, reasonFileName,
                                          QFile::encodeName(base + QStringLiteral(".reason")).constData());
    return report;
}

CrashOperationScope::CrashOperationScope(int operation, int barCount, int trackCount, int currentTrack,
                                         int currentBar, qint64 undoBytes)
{
    CrashDiagnosticsState& s = crashDiagnosticsState();
    if (s.operationActive.exchange(true)) {
        nestedScope = true;
        s.nestedOperation.store(operation, std::memory_order_relaxed);
        return;
    }
    outerScope = true;
    s.activeOperation.store(operation, std::memory_order_relaxed);
    s.barCount.store(barCount, std::memory_order_relaxed);
    s.trackCount.store(trackCount, std::memory_order_relaxed);
    s.currentTrack.store(currentTrack, std::memory_order_relaxed);
    s.currentBar.store(currentBar, std::memory_order_relaxed);
    s.undoBytes.store(undoBytes, std::memory_order_relaxed);
    s.nestedOperation.store(CrashOperationNone, std::memory_order_relaxed);
    s.lastStage.store(CrashStageEntered, std::memory_order_relaxed);
}

CrashOperationScope::~CrashOperationScope()
{
    CrashDiagnosticsState& s = crashDiagnosticsState();
    if (outerScope) {
        s.lastStage.store(CrashStageIdle, std::memory_order_relaxed);
        s.nestedOperation.store(CrashOperationNone, std::memory_order_relaxed);
        s.activeOperation.store(CrashOperationNone, std::memory_order_relaxed);
        s.operationActive.store(false, std::memory_order_release);
    } else if (nestedScope) {
        s.nestedOperation.store(CrashOperationNone, std::memory_order_relaxed);
    }
}

void setCrashStage(int stage)
{
    CrashDiagnosticsState& s = crashDiagnosticsState();
    if (s.operationActive.load())
        s.lastStage.store(stage, std::memory_order_relaxed);
}
