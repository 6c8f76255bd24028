#include "import_budget.h"

#include "default_objects.h"
#include "memory.h"
#include "read_failure.h"

#include <algorithm>
#include <limits>
#include <string>

namespace zoza {

namespace {

constexpr long long most = std::numeric_limits<long long>::max() / 4;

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

} // namespace

long long importDocumentBudgetFor(long long fileBytes, unsigned long long physicalBytes)
{
    const unsigned long long physical = physicalBytes != 0 ? physicalBytes : 8ULL << 30;
    const long long machine = static_cast<long long>(std::min<unsigned long long>(physical / 4, most));
    const long long described = importBaseBytes + times(std::max(fileBytes, 0LL), importBytesPerFileByte);
    return std::min(machine, described);
}

long long importDocumentBudget(long long fileBytes)
{
    static const unsigned long long physical = platform::physicalMemoryBytes();
    return importDocumentBudgetFor(fileBytes, physical);
}

ImportBudget::ImportBudget(long long limit) : limit_(limit) {}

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
    add(times(bytes, copies));
}

void ImportBudget::addValues(long long count, long long each)
{
    add(times(times(count, each), importBytesPerValue));
}

void ImportBudget::add(long long bytes)
{
    bytes_ = std::min(most, bytes_ + bytes);
    if (bytes_ > limit_)
        fail(ReadFailureKind::TooLarge, "The score would need more than the " + std::to_string(limit_ >> 20) +
                                            " MB of memory allowed for a file of this size on this computer");
}

} // namespace zoza
