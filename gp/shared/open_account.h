#pragma once

// What the open of a score holds, counted as it is held. An open reads the
// file, builds its document (and a GPIF's XML tree beside it), compiles the
// score, copies it for playback and compiles its sequence, and lays out its
// first page; each of these runs on some thread, which names the open's
// account while it works (ChargedTo). Every allocation such a thread makes
// is charged to the account and every free taken off (held_memory.h), and
// so is the CPU time the thread takes. Nothing is forecast: whatever kind of
// object a score holds, the account holds what it costs.
//
// The loaders pass safe points often (the bar read, the element read, the
// bar compiled, the system laid out); at each, checkOpenAccount() stops the
// open by throwing a ReadFailure of the kind TooLarge that says what the
// open took, once it passed one of its limits. What the open built is freed
// as the failure unwinds it. The limits:
// - the machine's: what the open takes beside what the program held as it
//   began may be a quarter of what the process may take (the smallest of
//   the physical memory, its container's limit and its limits of address
//   space and data), whatever the file;
// - the file's, on the whole program, so that a small file never takes the
//   program past a gigabyte: with any file the program may take
//   openAnyFileBytes, whatever its size and however well it compresses;
//   past that the file's own size must justify it: openBaseBytes and
//   openBytesPerFileByte for each of its bytes;
// - its time: any file may take openAnyFileSeconds of CPU time to open, a
//   larger one openSecondsPerFileByte for each of its bytes. The program
//   started to open a small file takes under a second of its own to start
//   and to show the score: it stays within ten seconds.
// The memory is checked against the most the open ever held, so that what
// it held for a moment between two safe points counts too.

#include "read_failure.h"

#include "held_memory.h"

#include <atomic>
#include <optional>

namespace zoza {

inline constexpr long long openAnyFileBytes = 1LL << 30;
inline constexpr long long openBaseBytes = 192LL << 20;
inline constexpr long long openBytesPerFileByte = 2560;
inline constexpr double openAnyFileSeconds = 9;
inline constexpr double openSecondsPerFileByte = openAnyFileSeconds / (256 << 10);

// What one open may take on this machine beside what the program held as it
// began: a quarter of the memory the process may take (of 8 GiB when
// nothing says).
long long openMachineBytes();

class OpenAccount {
  public:
    // An account for an open whose file is not read yet: until its size is
    // known, the allowance is that of any file. The program's own memory is
    // taken as it is now.
    OpenAccount();
    explicit OpenAccount(long long fileBytes);
    ~OpenAccount();
    OpenAccount(const OpenAccount&) = delete;
    OpenAccount& operator=(const OpenAccount&) = delete;

    // The file's size once it is read.
    void setFileBytes(long long bytes);
    // Where a load stops for the program's end (zoza::gp::loadExitPoint),
    // passed at every safe point of the account: a load that compiles or
    // lays out beyond the score-format library stops there too.
    void setExitPoint(void (*exitPoint)()) { exitPoint_ = exitPoint; }

    // Stops the open (ReadFailure, TooLarge) once what it took passed a
    // limit: the most it held, or the CPU time taken so far by the threads
    // done with it and by this thread.
    void check() const;
    // Refuses, before they are held, an open that would hold at least
    // `bytes` more beside what it holds now: what a reader knows the score
    // must hold at the least, plainly too large to begin building, or a list
    // about to be reserved whole.
    void refuseAtLeast(long long bytes) const;

    // What the open holds now and the most it held, beside the program.
    long long heldBytes() const { return held_.now.load(std::memory_order_relaxed); }
    long long mostHeldBytes() const { return held_.most.load(std::memory_order_relaxed); }
    // What the program held as the open began.
    long long programBytes() const { return program_; }
    // The limits that hold now: on what the open holds, and on the whole
    // program (its own memory as the open began included).
    long long machineLimit() const { return machine_; }
    long long fileLimit() const;
    double cpuLimitSeconds() const;
    // The CPU time of the threads done with the open, and of this thread
    // while it names the account.
    double cpuSeconds() const;

  private:
    friend class ChargedTo;
    friend bool openAccountPassed();
    friend void checkOpenAccount();

    bool memoryPassed(long long held) const;
    [[noreturn]] void refuse(long long held, const char* need) const;

    platform::HeldBytes held_;
    long long program_;
    long long machine_;
    std::atomic<long long> fileBytes_{-1};
    std::atomic<long long> cpuDone_{0}; // nanoseconds
    void (*exitPoint_)() = nullptr;
};

// Charges what this thread allocates and frees, and the CPU time it takes,
// to the account while it lives, and names the charge the thread named
// before again as it ends. nullptr: charges nothing meanwhile, work that is
// no part of an open the thread charges. A thread that charges the account
// already goes on as it was.
class ChargedTo {
  public:
    explicit ChargedTo(OpenAccount* account);
    ~ChargedTo();
    ChargedTo(const ChargedTo&) = delete;
    ChargedTo& operator=(const ChargedTo&) = delete;

  private:
    friend class OpenAccount;
    friend bool openAccountPassed();
    friend OpenAccount* currentOpenAccount();

    long long threadNanoseconds() const;

    OpenAccount* account_;
    bool named_ = false;
    platform::Charge charge_;
    platform::Charge* before_ = nullptr;
    long long cpuStart_;
    // When this thread last looked at its CPU time (a coarse clock).
    mutable long long lookedAt_ = 0;
};

// The account this thread charges, or nullptr.
OpenAccount* currentOpenAccount();

// Runs `read`, the reading of a file of `fileBytes`, charged to the account
// of the open this thread works for, or, where no open accounts for it, to
// an account of its own: whoever reads a small file is never taken past its
// allowance.
template <typename Read> decltype(auto) readUnderAccount(long long fileBytes, Read&& read)
{
    std::optional<OpenAccount> own;
    OpenAccount* const account = currentOpenAccount() ? currentOpenAccount() : &own.emplace();
    account->setFileBytes(fileBytes);
    const ChargedTo charged(account);
    return read();
}

// A safe point of work done for an open: checks this thread's account, if
// any (OpenAccount::check). Cheap: the CPU time is read a hundred times a
// second at the most.
void checkOpenAccount();
// A safe point before `bytes` are taken at once (a list reserved whole):
// what the open would hold with them is checked before they are held.
void checkOpenAccountRoom(long long bytes);
// Whether this thread's account passed a limit, without throwing: for a safe
// point within a call of a library that an exception must not cross, whose
// work then ends early, and whose caller checks the account.
bool openAccountPassed();

// Tests stand in for the file's allowance on the whole program, in bytes,
// and for its CPU time, in seconds (0: the file's own).
void setOpenAllowanceForTests(long long bytes);
void setOpenCpuAllowanceForTests(double seconds);
// Tests stand in for the machine's physical memory (0: the machine's own).
void setPhysicalMemoryForTests(unsigned long long bytes);
// Tests see every account as its open ends (nullptr: none).
void setOpenAccountEndedForTests(void (*ended)(const OpenAccount& account));

} // namespace zoza
