/*
 * Holds the opening of a score to limits of memory and computing time, and fails it with a message
 * for the user once one is passed. A ChargedTo scope names an OpenAccount as the one its thread
 * works for, through platform::nameCharge, and adds the thread's CPU time to the account when it
 * ends. Code deep in the work calls checkOpenAccount or checkOpenAccountRoom without passing an
 * account: both find it through the thread's current charge, and do nothing where there is none.
 * The limits follow the file's size, so setFileBytes has to come before the work it is meant to
 * cover.
 */
#include "open_account.h"

#include "memory.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>

namespace zoza {

namespace {

// A quarter of the range, so that two amounts capped at it can be added without overflow.
constexpr long long most = std::numeric_limits<long long>::max() / 4;
constexpr long long nanosecondsPerSecond = 1000000000;
// How often a safe point looks at its thread's CPU time.
constexpr long long cpuLookInterval = nanosecondsPerSecond / 100;

#if defined(__SANITIZE_ADDRESS__)
#define ZOZA_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Asked in an #if of its own, since a preprocessor without __has_feature could not parse the call
// even behind a defined() on the same line.
#define ZOZA_SANITIZED_BUILD 1
#endif
#endif

// A build with the sanitizers runs the same work many times slower: its
// opens are given the time that the work takes there.
#ifdef ZOZA_SANITIZED_BUILD
constexpr double buildSlowness = 20;
#else
constexpr double buildSlowness = 1;
#endif

// In these four, zero or null means that nothing is set and the real figure holds.
std::atomic<unsigned long long> physicalMemoryForTests{0};
std::atomic<long long> allowanceForTests{0};
std::atomic<double> cpuAllowanceForTests{0};
std::atomic<void (*)(const OpenAccount&)> endedForTests{nullptr};

long long clockNanoseconds(clockid_t clock)
{
    timespec now{};
    if (clock_gettime(clock, &now) != 0)
        return 0;
    return static_cast<long long>(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}

// Saturating: the sizes come from hostile files.
long long times(long long a, long long b)
{
    if (a <= 0 || b <= 0)
        return 0;
    // Divides before it multiplies, so the product is formed only when it is known to fit.
    return a > most / b ? most : a * b;
}

// 1234567 as "1,234,567".
std::string grouped(long long number)
{
    std::string digits = std::to_string(number);
    // The index is signed so that it can pass below zero: "1234567" gets commas at 4 and then 1,
    // while "123" starts at 0 and gets none.
    for (auto at = std::ptrdiff_t(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), 1, ',');
    return digits;
}

long long megabytesUp(long long bytes)
{
    // Any remainder counts as a whole megabyte: 1048576 bytes give 1, 1048577 give 2.
    return (bytes >> 20) + ((bytes & ((1 << 20) - 1)) != 0 ? 1 : 0);
}

// The owner is an untyped pointer; the cast relies on ChargedTo's constructor having stored its
// own address there.
ChargedTo* currentScope()
{
    platform::Charge* charge = platform::currentCharge();
    return charge ? static_cast<ChargedTo*>(charge->owner) : nullptr;
}

} // namespace

long long openMachineBytes()
{
    // Asked of the platform once and kept, while the tests' figure is read on each call and can
    // change between opens.
    static const unsigned long long machine = platform::usableMemoryBytes();
    const unsigned long long standIn = physicalMemoryForTests.load();
    const unsigned long long known = standIn != 0 ? standIn : machine;
    const unsigned long long physical = known != 0 ? known : 8ULL << 30;
    // One open may take a quarter of the memory; where the amount is unknown, 8 GiB is assumed,
    // which gives 2 GiB.
    return static_cast<long long>(std::min<unsigned long long>(physical / 4, most));
}

void setPhysicalMemoryForTests(unsigned long long bytes)
{
    physicalMemoryForTests = bytes;
}

void setOpenAllowanceForTests(long long bytes)
{
    allowanceForTests = bytes;
}

void setOpenCpuAllowanceForTests(double seconds)
{
    cpuAllowanceForTests = seconds;
}

// The program's size is taken here, once, and memoryPassed() later adds what the open holds. An
// account made after its open had begun would count that early memory twice.
OpenAccount::OpenAccount() : program_(platform::residentBytes()), machine_(openMachineBytes()) {}

OpenAccount::OpenAccount(long long fileBytes) : OpenAccount()
{
    setFileBytes(fileBytes);
}

OpenAccount::~OpenAccount()
{
    // Runs in the destructor's body, while the members still have their final figures. The
    // function must not throw or keep the reference.
    if (void (*ended)(const OpenAccount&) = endedForTests.load())
        ended(*this);
}

void setOpenAccountEndedForTests(void (*ended)(const OpenAccount& account))
{
    endedForTests = ended;
}

void OpenAccount::setFileBytes(long long bytes)
{
    fileBytes_ = std::max(bytes, 0LL);
}

long long OpenAccount::fileLimit() const
{
    if (const long long standIn = allowanceForTests.load(); standIn > 0)
        return standIn;
    const long long forSize =
        std::min(most, openBaseBytes + times(std::max(fileBytes_.load(), 0LL), openBytesPerFileByte));
    // A small file gets at least the amount any file may have; a larger one gets more only once
    // its own sum exceeds that.
    return std::max(openAnyFileBytes, forSize);
}

double OpenAccount::cpuLimitSeconds() const
{
    if (const double standIn = cpuAllowanceForTests.load(); standIn > 0)
        return standIn;
    const double forSize = double(std::max(fileBytes_.load(), 0LL)) * openSecondsPerFileByte;
    return std::max(openAnyFileSeconds, forSize) * buildSlowness;
}

// Adds the time of ended scopes to that of the calling thread's scope still open. Time in scopes
// open on other threads is missing until they end.
double OpenAccount::cpuSeconds() const
{
    long long nanoseconds = cpuDone_.load(std::memory_order_relaxed);
    if (const ChargedTo* scope = currentScope(); scope && scope->account_ == this)
        nanoseconds += scope->threadNanoseconds() - scope->cpuStart_;
    return double(nanoseconds) / double(nanosecondsPerSecond);
}

bool OpenAccount::memoryPassed(long long held) const
{
    return held > machine_ || std::min(most, program_ + held) > fileLimit();
}

void OpenAccount::check() const
{
    if (const long long held = mostHeldBytes(); memoryPassed(held))
        refuse(held, "at least ");
    const double seconds = cpuSeconds();
    const double limit = cpuLimitSeconds();
    if (seconds > limit) {
        const long long kilobytes = fileBytes_.load();
        // The variable holds bytes, rounded up to KB here: 1025 bytes read as 2 KB. A negative
        // size means none was given, as setFileBytes() never stores one.
        const std::string whose = kilobytes >= 0 ? "a file of " + grouped((kilobytes + 1023) / 1024) + " KB"
                                                 : std::string("any file");
        const long long whole = static_cast<long long>(limit);
        fail(ReadFailureKind::TooLarge, "The score takes longer to open than the " + grouped(whole) +
                                            (whole == 1 ? " second" : " seconds") +
                                            " of computing time allowed for " + whose);
    }
}

// Judges a request before it is met: the larger of the peak so far and what is held now plus the
// request is set against the limits.
void OpenAccount::refuseAtLeast(long long bytes) const
{
    const long long held = std::min(most, std::max(mostHeldBytes(), heldBytes() + std::max(bytes, 0LL)));
    if (memoryPassed(held))
        refuse(held, "at least ");
}

void OpenAccount::refuse(long long held, const char* need) const
{
    // Each limit is set against what it bounds: the machine's share against
    // what the open takes beside the program, the file's allowance against
    // the whole program. Past both, the smaller one is named: it is the one
    // that holds here. The limit is rounded down and the need up, so that the
    // one stays below the other.
    const long long file = fileLimit();
    const long long whole = std::min(most, program_ + held);
    const bool machinePassed = held > machine_;
    const bool filePassed = whole > file;
    // With 2 GB for the machine, 4 GB for the file, a program of 2 GB and 3 GB held, both are
    // passed (3 over 2, 5 over 4); the machine's 2 GB is named, with a need of 3.
    const bool machine = machinePassed && (!filePassed || machine_ <= file);
    const long long limit = machine ? machine_ : file;
    const long long needed = machine ? held : whole;
    const long long kilobytes = fileBytes_.load();
    const std::string whose =
        machine ? "that this computer allows for one score"
                : "allowed for " + (kilobytes >= 0 ? "a file of " + grouped((kilobytes + 1023) / 1024) + " KB"
                                                   : std::string("any file"));
    fail(ReadFailureKind::TooLarge, "The score would need " + std::string(need) +
                                        grouped(megabytesUp(needed)) + " MB of memory, more than the " +
                                        grouped(limit >> 20) + " MB " + whose);
}

ChargedTo::ChargedTo(OpenAccount* account) : account_(account), cpuStart_(0)
{
    // A scope nested in one for the same account does nothing, or its CPU time would be counted
    // twice.
    if (account_ && currentOpenAccount() == account_) {
        account_ = nullptr;
        return;
    }
    named_ = true;
    if (account_) {
        charge_.held = &account_->held_;
        charge_.owner = this;
        cpuStart_ = threadNanoseconds();
        lookedAt_ = clockNanoseconds(CLOCK_MONOTONIC_COARSE);
    }
    // A null account names no charge, so work inside this scope is not counted to the account
    // outside it.
    before_ = platform::nameCharge(account_ ? &charge_ : nullptr);
}

ChargedTo::~ChargedTo()
{
    if (!named_)
        return;
    // Puts back the charge found at the start, so scopes must end in reverse order and on the
    // thread that made them; the CPU clock read below is also that thread's own.
    platform::nameCharge(before_);
    if (account_)
        account_->cpuDone_.fetch_add(threadNanoseconds() - cpuStart_, std::memory_order_relaxed);
}

long long ChargedTo::threadNanoseconds() const
{
    return clockNanoseconds(CLOCK_THREAD_CPUTIME_ID);
}

OpenAccount* currentOpenAccount()
{
    const ChargedTo* scope = currentScope();
    return scope ? scope->account_ : nullptr;
}

bool openAccountPassed()
{
    ChargedTo* scope = currentScope();
    if (!scope)
        return false;
    const OpenAccount& account = *scope->account_;
    if (account.memoryPassed(account.mostHeldBytes()))
        return true;
    // Memory is compared at every call, CPU time at most once in 10 ms for each scope. A call in
    // between returns false even if the time has just run out.
    const long long now = clockNanoseconds(CLOCK_MONOTONIC_COARSE);
    if (now - scope->lookedAt_ < cpuLookInterval)
        return false;
    scope->lookedAt_ = now;
    return account.cpuSeconds() > account.cpuLimitSeconds();
}

void checkOpenAccountRoom(long long bytes)
{
    // The request is judged first, so that it is refused before the memory is taken.
    if (const OpenAccount* account = currentOpenAccount())
        account->refuseAtLeast(bytes);
    checkOpenAccount();
}

void checkOpenAccount()
{
    const OpenAccount* account = currentOpenAccount();
    if (!account)
        return;
    // Called at every check, whether or not a limit is passed.
    if (account->exitPoint_)
        account->exitPoint_();
    // The cheap test comes first; check() then works out which limit was passed and words the
    // failure.
    if (openAccountPassed())
        account->check();
}

} // namespace zoza
