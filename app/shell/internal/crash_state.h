#pragma once

// The process-wide record that the crash handlers read. The handlers may run
// on any thread at any time: they read only this record, without locks, and
// call only async-signal-safe functions.

#include <QString>

#include <atomic>

struct CrashDiagnosticsState {
    std::atomic<bool> operationActive{false};
    std::atomic<int> activeOperation{0};
    std::atomic<int> nestedOperation{0};
    std::atomic<int> lastStage{0};
    std::atomic<int> barCount{0};
    std::atomic<int> trackCount{0};
    std::atomic<int> currentTrack{0};
    std::atomic<int> currentBar{0};
    std::atomic<long long> undoBytes{0};
    QString crashFolder;
    // The crash folder, held open: the handlers make their files in this very
    // folder by their names, whatever its path comes to lead to. -1 when
    // there is none (a read-only folder, or a link in its place): the
    // handlers then write nothing.
    std::atomic<int> folderDescriptor{-1};
    char versionText[96] = {}; // UTF-8, at most 95 bytes
    std::atomic<bool> crashHandling{false};
};

// Made on first use and never destroyed, so that a crash while the process
// exits still finds it.
CrashDiagnosticsState& crashDiagnosticsState();

// Steps of installCrashHandlers before any handler is installed: the folder,
// the version text and the stale files.
void prepareCrashFolder();
