#include "import_budget.h"

#include "default_objects.h"
#include "memory.h"
#include "read_failure.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>

namespace zoza {

namespace {

constexpr long long most = std::numeric_limits<long long>::max() / 4;

std::atomic<unsigned long long> physicalMemoryForTests{0};
std::atomic<void (*)(const ImportBudget&)> allowedForTests{nullptr};

long long valueCount(const Json& value)
{
    long long count = 1;
    if (value.is_structured())
        for (const Json& child : value)
            count += valueCount(child);
    return count;
}

long long valuesOf(const char* type)
{
    return valueCount(typeTemplates().at(type));
}

// Saturating: the counts come from hostile files.
long long times(long long a, long long b)
{
    if (a <= 0 || b <= 0)
        return 0;
    return a > most / b ? most : a * b;
}

long long fileAllowance(long long fileBytes)
{
    return std::min(most, importBaseBytes + times(std::max(fileBytes, 0LL), importBytesPerFileByte));
}

// 1234567 as "1,234,567".
std::string grouped(long long number)
{
    std::string digits = std::to_string(number);
    for (auto at = std::ptrdiff_t(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), 1, ',');
    return digits;
}

long long megabytesUp(long long bytes)
{
    return (bytes >> 20) + ((bytes & ((1 << 20) - 1)) != 0 ? 1 : 0);
}

} // namespace

long long importMachineBytes()
{
    static const unsigned long long machine = platform::usableMemoryBytes();
    const unsigned long long standIn = physicalMemoryForTests.load();
    const unsigned long long known = standIn != 0 ? standIn : machine;
    const unsigned long long physical = known != 0 ? known : 8ULL << 30;
    return static_cast<long long>(std::min<unsigned long long>(physical / 4, most));
}

void setPhysicalMemoryForTests(unsigned long long bytes)
{
    physicalMemoryForTests = bytes;
}

void setImportBudgetAllowedForTests(void (*allowed)(const ImportBudget&))
{
    allowedForTests = allowed;
}

ImportBudget::ImportBudget(long long fileBytes, Counting counting)
    : fileBytes_(std::max(fileBytes, 0LL)), counting_(counting)
{
    const long long machine = importMachineBytes();
    const long long file = fileAllowance(fileBytes_);
    machineLimits_ = machine <= file;
    limit_ = std::min(machine, file);
}

void ImportBudget::addMeasures(long long count)
{
    static const long long each = valuesOf("Measure");
    addValues(count, each);
}

void ImportBudget::addBarHeaders(long long count)
{
    static const long long each = valuesOf("MeasureHeader");
    addValues(count, each);
}

void ImportBudget::addBeats(long long count)
{
    static const long long each = valuesOf("Beat");
    addValues(count, each);
}

void ImportBudget::addNotes(long long count)
{
    static const long long each = valuesOf("Note");
    addValues(count, each);
}

void ImportBudget::addChords(long long count)
{
    // With the strings of a seven-string track.
    static const long long each = valuesOf("Chord") + 7;
    addValues(count, each);
}

void ImportBudget::addText(long long bytes, long long copies)
{
    addBytes(times(bytes, copies));
}

void ImportBudget::addValues(long long count, long long each)
{
    addBytes(times(times(count, each), importBytesPerValue));
}

void ImportBudget::addBytes(long long bytes)
{
    bytes_ = std::min(most, bytes_ + std::max(bytes, 0LL));
    if (counting_ == Counting::WhileBuilding && bytes_ > limit_)
        refuse("more memory than the ");
}

void ImportBudget::check() const
{
    if (bytes_ > limit_)
        refuse(grouped(megabytesUp(bytes_)) + " MB of memory, more than the ");
    if (void (*allowed)(const ImportBudget&) = allowedForTests.load())
        allowed(*this);
}

void ImportBudget::checkSoFar() const
{
    if (bytes_ > limit_)
        refuse("at least " + grouped(megabytesUp(bytes_)) + " MB of memory, more than the ");
}

void ImportBudget::refuse(const std::string& need) const
{
    // The limit rounded down and the need up, so that the one stays below the other.
    const std::string limit = grouped(limit_ >> 20) + " MB ";
    const std::string whose = machineLimits_
                                  ? "that this computer allows for one score"
                                  : "allowed for a file of " + grouped((fileBytes_ + 1023) / 1024) + " KB";
    fail(ReadFailureKind::TooLarge, "The score would need " + need + limit + whose);
}

} // namespace zoza
