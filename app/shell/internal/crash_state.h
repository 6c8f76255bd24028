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
    char versionText[96] = {};        // UTF-8, at most 95 bytes
    char reasonFilePath[4096] = {};   // file-system bytes, at most 4095
    char minidumpFilePath[4096] = {}; // file-system bytes, at most 4095
    std::atomic<bool> crashHandling{false};
};

// Made on first use and never destroyed, so that a crash while the process
// exits still finds it.
CrashDiagnosticsState& crashDiagnosticsState();

// Steps of installCrashHandlers before any handler is installed: the folder,
// the version text, the stale files and the two file paths.
void prepareCrashFolder();
