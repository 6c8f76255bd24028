// A program that installs the crash handlers and then fails on purpose in the
// way its first argument names, so that tests can look at what is left behind;
// or, asked to "report", turns what a crash left into its report, as the next
// start does, and writes the report's text.

#include "crash_diagnostics.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <sys/resource.h>

namespace {

[[noreturn]] void throwUncaught()
{
    throw std::runtime_error("nobody catches this");
}

} // namespace

int main(int argc, char** argv)
{
    // A crash here must not leave a core file behind.
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zoza Zororo"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.25"));
    installCrashHandlers();

    const char* how = argc > 1 ? argv[1] : "";
    if (!std::strcmp(how, "report")) {
        std::fputs(reportPreviousCrash().reportText.toUtf8().constData(), stdout);
        return 0;
    }
    if (!std::strcmp(how, "segv")) {
        *reinterpret_cast<volatile int*>(std::uintptr_t(0x1234)) = 1;
    } else if (!std::strcmp(how, "bus")) {
        std::raise(SIGBUS);
    } else if (!std::strcmp(how, "fpe")) {
        std::raise(SIGFPE);
    } else if (!std::strcmp(how, "ill")) {
        std::raise(SIGILL);
    } else if (!std::strcmp(how, "abort")) {
        CrashOperationScope scope(CrashOperationRightArrowAtEnd, 40, 2, 0, 39, 0);
        setCrashStage(CrashStageNavigation);
        std::abort();
    } else if (!std::strcmp(how, "terminate")) {
        CrashOperationScope outer(CrashOperationInsertBar, 12, 3, 1, 4, 5000);
        setCrashStage(CrashStageReservingMemory);
        CrashOperationScope nested(CrashOperationUndoInsertBar, 99, 99, 99, 99, 99);
        setCrashStage(CrashStageRegisteringUndo);
        throwUncaught();
    }
    return 3; // an unknown way to fail
}
