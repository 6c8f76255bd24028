#include "import_budget.h"

#include "default_objects.h"
#include "memory.h"
#include "read_failure.h"
#include "score_limits.h"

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
    const long long forSize =
        std::min(most, importBaseBytes + times(std::max(fileBytes, 0LL), importBytesPerFileByte));
    return std::max(importAnyFileBytes, forSize);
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
    static const long long values = valuesOf("Measure");
    addValues(count, values, importBytesPerValue, importCompiledBytesPerBar);
}

void ImportBudget::addBarHeaders(long long count)
{
    static const long long values = valuesOf("MeasureHeader");
    addValues(count, values, importBytesPerValue, 0);
}

void ImportBudget::addBeats(long long count, std::size_t track)
{
    static const long long values = valuesOf("Beat");
    addLayout(times(count, importLayoutBytesPerBeat), track);
    addValues(count, values, importBytesPerBeatValue, importCompiledBytesPerBeat);
}

void ImportBudget::addNotes(long long count, std::size_t track)
{
    static const long long values = valuesOf("Note");
    addLayout(times(count, importLayoutBytesPerNote), track);
    addValues(count, values, importBytesPerNoteValue, importCompiledBytesPerNote);
}

void ImportBudget::addChords(long long count)
{
    // With the strings of a seven-string track; the compiled beat holds a
    // copy of its chord.
    static const long long values = valuesOf("Chord") + 7;
    addValues(count, values, importBytesPerValue, values * importBytesPerValue);
}

void ImportBudget::addText(long long bytes, long long copies)
{
    const long long all = times(bytes, copies);
    add(document_, all);
    add(compiled_, all);
}

void ImportBudget::addHeld(long long bytes)
{
    add(held_, bytes);
}

void ImportBudget::addValues(long long count, long long values, long long bytesPerValue,
                             long long compiledEach)
{
    add(document_, times(times(count, values), bytesPerValue));
    add(compiled_, times(count, compiledEach));
}

void ImportBudget::addLayout(long long bytes, std::size_t track)
{
    const std::size_t at = std::min<std::size_t>(track, maxTrackCount - 1);
    if (at >= layouts_.size())
        layouts_.resize(at + 1, 0);
    layouts_[at] = std::min(most, layouts_[at] + std::max(bytes, 0LL));
    layout_ = std::max(layout_, layouts_[at]);
}

void ImportBudget::add(long long& count, long long bytes)
{
    count = std::min(most, count + std::max(bytes, 0LL));
    if (counting_ == Counting::WhileBuilding && this->bytes() > limit_)
        refuse("more memory than the ");
}

long long ImportBudget::bytes() const
{
    return std::min(most, document_ + std::max(held_, std::min(most, compiled_ + layout_)));
}

long long ImportBudget::bytesBeforeLayout() const
{
    return std::min(most, document_ + std::max(held_, compiled_));
}

void ImportBudget::check() const
{
    if (bytes() > limit_)
        refuse(grouped(megabytesUp(bytes())) + " MB of memory, more than the ");
    if (void (*allowed)(const ImportBudget&) = allowedForTests.load())
        allowed(*this);
}

void ImportBudget::checkSoFar() const
{
    if (bytes() > limit_)
        refuse("at least " + grouped(megabytesUp(bytes())) + " MB of memory, more than the ");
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
