#include "import_budget.h"

#include "default_objects.h"
#include "memory.h"
#include "read_failure.h"

#include <algorithm>
#include <string>

namespace zoza {

namespace {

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

long long megabytes(long long values)
{
    return (values * importBytesPerValue) >> 20;
}

} // namespace

long long importDocumentBudgetFor(unsigned long long physicalBytes)
{
    constexpr long long most = 2 * largeRealScoreValues;
    if (physicalBytes == 0)
        return most;
    const unsigned long long share = physicalBytes / 4 / importBytesPerValue;
    return std::clamp<long long>(static_cast<long long>(std::min<unsigned long long>(share, most)),
                                 largeRealScoreValues, most);
}

long long importDocumentBudget()
{
    static const long long budget = importDocumentBudgetFor(platform::physicalMemoryBytes());
    return budget;
}

ImportBudget::ImportBudget(long long limit) : limit_(limit) {}

void ImportBudget::addMeasures(long long count)
{
    static const long long each = valuesOf("Measure");
    add(count * each);
}

void ImportBudget::addBarHeaders(long long count)
{
    static const long long each = valuesOf("MeasureHeader");
    add(count * each);
}

void ImportBudget::addBeats(long long count)
{
    static const long long each = valuesOf("Beat");
    add(count * each);
}

void ImportBudget::addNotes(long long count)
{
    static const long long each = valuesOf("Note");
    add(count * each);
}

void ImportBudget::add(long long values)
{
    values_ += values;
    if (values_ > limit_)
        fail(ReadFailureKind::TooLarge, "The score would need more than the " + std::to_string(megabytes(limit_)) +
                                            " MB of memory that this computer can spare for one score");
}

} // namespace zoza
