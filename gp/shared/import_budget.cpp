/*
 * Turns counts of bars, beats, notes, values and texts into bytes and refuses a score whose sum
 * passes the machine's share or the file's allowance. The counting methods multiply by a cost per
 * item and end in add(), which saturates and, when counting while building, tests the limits at
 * once. The playback's share depends on play order and swing, so addPlayOrder() has to come before
 * the tracks are counted, and enterBar() before what belongs to a bar. check() or checkSoFar()
 * then judges the sum.
 */
#include "import_budget.h"

#include "default_objects.h"
#include "memory.h"
#include "play_order.h"
#include "read_failure.h"
#include "score_limits.h"
#include "tick_grid.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zoza {

namespace {

// A quarter of the range, so that two or three capped counts can be added before the sum is capped
// again without overflowing.
constexpr long long most = std::numeric_limits<long long>::max() / 4;

std::atomic<unsigned long long> physicalMemoryForTests{0};
std::atomic<void (*)(const ImportBudget&)> allowedForTests{nullptr};

// Walks the type's whole template, so callers keep the result in a function static.
long long valuesOf(const char* type)
{
    return jsonValueCount(typeTemplates().at(type));
}

// A member of an object, or null.
const Json& member(const Json& object, const char* key)
{
    // One shared null, returned by reference, lets lookups be chained through missing members: the
    // result is read as an object without members and an array without items.
    static const Json none;
    if (!object.is_object())
        return none;
    const auto found = object.find(key);
    return found != object.end() ? *found : none;
}

// The ticks of a note value ("Duration" object or a plain value), without
// its dot or tuplet: at least one.
long long ticksOf(const Json& duration)
{
    const Json& value = duration.is_object() ? member(duration, "value") : duration;
    // A missing or non-integer value counts as a quarter note. The clamp keeps a zero or negative
    // denominator out of the division.
    const long long denominator = value.is_number_integer() ? value.get<long long>() : 4;
    return std::max(1LL, ticksPerWhole / std::clamp(denominator, 1LL, 256LL));
}

// Saturating: the counts come from hostile files.
long long times(long long a, long long b)
{
    if (a <= 0 || b <= 0)
        return 0;
    // Compares by division, so an overflowing product is never formed: were the cap 100, 34 times
    // 3 would saturate because 34 is above 100 / 3 = 33.
    return a > most / b ? most : a * b;
}

long long fileAllowance(long long fileBytes)
{
    // A file of 1 MB may take 192 + 2,560 = 2,752 MB. The flat gigabyte is the larger of the two
    // up to a file of about 332 KB.
    const long long forSize =
        std::min(most, importBaseBytes + times(std::max(fileBytes, 0LL), importBytesPerFileByte));
    return std::max(importAnyFileBytes, forSize);
}

// 1234567 as "1,234,567".
std::string grouped(long long number)
{
    std::string digits = std::to_string(number);
    // The index is signed because it drops below zero at the end: for seven digits it goes 4, 1,
    // -2, and for two digits it starts at -1.
    for (auto at = std::ptrdiff_t(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), 1, ',');
    return digits;
}

long long megabytesUp(long long bytes)
{
    // Rounds up: one byte past a megabyte gives 2.
    return (bytes >> 20) + ((bytes & ((1 << 20) - 1)) != 0 ? 1 : 0);
}

} // namespace

long long jsonValueCount(const Json& value)
{
    // Keys are not counted, only values: {"a": [1, 2]} gives 4, the object, the array and two
    // numbers.
    long long count = 1;
    if (value.is_structured())
        for (const Json& child : value)
            count += jsonValueCount(child);
    return count;
}

long long jsonTextBytes(const Json& value)
{
    if (value.is_string())
        return static_cast<long long>(value.get_ref<const std::string&>().size());
    // Keys add nothing here either, nor do numbers, booleans and nulls.
    long long bytes = 0;
    if (value.is_structured())
        for (const Json& child : value)
            bytes += jsonTextBytes(child);
    return bytes;
}

long long importMachineBytes()
{
    // The system is asked once per process, while the tests' figure is read at each call and so
    // can change between budgets.
    static const unsigned long long machine = platform::usableMemoryBytes();
    const unsigned long long standIn = physicalMemoryForTests.load();
    const unsigned long long known = standIn != 0 ? standIn : machine;
    // With neither figure known, 8 GiB is assumed, which gives a share of 2 GiB. Capping the
    // quarter before the cast keeps it within the signed range.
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

// Both limits are fixed here, so a later change of the tests' memory figure does not reach a
// budget that already exists.
ImportBudget::ImportBudget(long long fileBytes, Counting counting)
    : fileBytes_(std::max(fileBytes, 0LL)), counting_(counting)
{
    machine_ = importMachineBytes();
    file_ = fileAllowance(fileBytes_);
}

void ImportBudget::addBarHeaders(long long count)
{
    static const long long values = valuesOf("MeasureHeader");
    add(document_, times(times(count, values), importBytesPerValue));
}

// Sets swung_, plays_ and landings_, which compiledCopies() and sequenceTimes() read at each later
// addition. Counts added earlier are not adjusted afterwards.
void ImportBudget::addPlayOrder(const Json& measureHeaders)
{
    const std::vector<BarSigns> signs = barSignsOf(measureHeaders);
    if (measureHeaders.is_array())
        for (const Json& header : measureHeaders) {
            const Json& feel = member(member(header, "tripletFeel"), "value");
            // One bar with a nonzero feel is enough to count the swung copy for the whole score.
            swung_ = swung_ || (feel.is_number_integer() && feel.get<long long>() != 0);
        }
    // Stands when the bars are played straight through, and also when playOrder() throws: plays_
    // is then still empty, so each bar counts once.
    long long heard = static_cast<long long>(signs.size());
    if (needsUnrolling(signs)) {
        try {
            const std::vector<int> order = playOrder(signs);
            plays_.assign(signs.size(), 0);
            landings_.assign(signs.size(), 0);
            // For the order 0 1 0 1, both bars get two plays. Bar 0 gets a landing at the start
            // and another where the order returns to it by a jump.
            for (std::size_t k = 0; k < order.size(); ++k) {
                const auto bar = static_cast<std::size_t>(order[k]);
                ++plays_[bar];
                if (k == 0 || reachedByJump(order, k, signs))
                    ++landings_[bar];
            }
            heard = static_cast<long long>(order.size());
        } catch (const std::runtime_error&) {
            // Too long to play: the playback refuses it before it copies
            // anything, and the page times every bar as heard once.
        }
    }
    addBuilt(0, times(heard, importSequenceBytesPerPlayedBar));
}

void ImportBudget::enterBar(std::size_t index)
{
    inBar_ = true;
    // A bar past the known order, or any bar when there is no such order, counts as heard once and
    // not jumped to.
    const bool unrolled = index < plays_.size();
    barPlays_ = unrolled ? plays_[index] : 1;
    barLandings_ = unrolled ? landings_[index] : 0;
}

void ImportBudget::leaveBars()
{
    inBar_ = false;
    barPlays_ = 1;
    barLandings_ = 0;
}

void ImportBudget::addMeasures(long long count)
{
    static const long long values = valuesOf("Measure");
    add(document_, times(times(count, values), importBytesPerValue));
    // The compiled bar, the playback's copies of it and its part of the sequence.
    addBuilt(times(count, importCompiledBytesPerBar), times(count, importSequenceBytesPerBar));
    // Where playback lands on the bar by a jump, its copy of every track's
    // bar starts with a beat that sets the sound there again.
    const long long restore =
        importCompiledBytesPerBeat + importRestoreValues * importCompiledBytesPerCopiedValue;
    // Goes to built_ directly, not through addBuilt(), because these beats exist in the playback's
    // copies and not in the compiled score. With no landings it adds nothing.
    add(built_, times(times(count, barLandings_), restore * (swung_ ? 2 : 1)));
}

void ImportBudget::addBeats(long long count, std::size_t track)
{
    static const long long values = valuesOf("Beat");
    // The layout comes first because addLayout() does not test the limits itself; the additions
    // after it do so with the layout included.
    addLayout(times(count, importLayoutBytesPerBeat), track);
    add(document_, times(times(count, values), importBytesPerBeatValue));
    addBuilt(times(count, importCompiledBytesPerBeat), 0);
}

void ImportBudget::addNotes(long long count, std::size_t track)
{
    static const long long values = valuesOf("Note");
    addLayout(times(count, importLayoutBytesPerNote), track);
    add(document_, times(times(count, values), importBytesPerNoteValue));
    // 300 bytes a note, or 364 once the score has a play order of its own.
    const long long sequence =
        importSequenceBytesPerNote + (plays_.empty() ? 0 : importSequenceBytesPerRestoredNote);
    addBuilt(times(count, importCompiledBytesPerNote), times(count, sequence));
}

void ImportBudget::addEffectValues(long long count)
{
    add(document_, times(count, importBytesPerValue));
    addBuilt(times(count, importCompiledBytesPerEffectValue), 0);
}

void ImportBudget::addCopiedValues(long long count)
{
    add(document_, times(count, importBytesPerValue));
    addBuilt(times(count, importCompiledBytesPerCopiedValue), 0);
}

void ImportBudget::addMovingNotes(long long count)
{
    addBuilt(0, times(count, importSequenceBytesPerMovingNote));
}

void ImportBudget::addSwelledNotes(long long count)
{
    addBuilt(0, times(count, importSequenceBytesPerSwelledNote));
}

void ImportBudget::addRepeatedAttacks(long long count)
{
    addBuilt(0, times(count, importSequenceBytesPerAttack));
}

// Reads a finished beat back and feeds its parts to the counting methods above. Missing members
// read as null and add nothing, so a sparse beat needs no checks first.
void ImportBudget::addBuiltBeat(const Json& beat, std::size_t track)
{
    const Json& notes = member(beat, "notes");
    addNotes(static_cast<long long>(notes.size()), track);
    addText(jsonTextBytes(member(beat, "text")));
    const Json& effect = member(beat, "effect");
    for (const char* copied : {"chord", "mixTableChange"})
        if (const Json& object = member(effect, copied); object.is_object()) {
            addCopiedValues(jsonValueCount(object));
            addText(jsonTextBytes(object));
        }
    const Json& bar = member(effect, "tremoloBar");
    if (bar.is_object())
        addEffectValues(jsonValueCount(bar));
    // A fade-in swells each note's volume along the samples of a moving pitch.
    const bool swells = member(effect, "fadeIn") == true;
    if (swells)
        addSwelledNotes(static_cast<long long>(notes.size()));
    // Whatever moves the whole beat makes each of its notes count as moving. A note under a
    // fade-in so takes 2,000 bytes here beside the 1,000 counted above.
    const bool beatMoves = bar.is_object() || member(effect, "vibrato") == true || swells;
    const long long ticks = ticksOf(member(beat, "duration"));
    for (const Json& note : notes) {
        const Json& own = member(note, "effect");
        bool moves = beatMoves || member(own, "vibrato") == true;
        for (const char* kind : {"bend", "grace", "harmonic", "trill", "tremoloPicking", "slides"}) {
            const Json& object = member(own, kind);
            // An absent effect and an empty list, such as no slides, cost nothing.
            if (object.is_null() || (object.is_array() && object.empty()))
                continue;
            addEffectValues(jsonValueCount(object));
            if (std::string_view(kind) == "bend")
                moves = true;
            // The attacks are how often the effect's note value fits in the beat: a trill in
            // sixteenths on a quarter gives 4. A speed longer than the beat gives 0.
            if (std::string_view(kind) == "trill" || std::string_view(kind) == "tremoloPicking")
                addRepeatedAttacks(ticks / ticksOf(member(object, "duration")));
        }
        // Counted once a note, however many of its effects move the pitch.
        if (moves)
            addMovingNotes(1);
    }
}

void ImportBudget::addText(long long bytes, long long copies)
{
    // In the document, the compiled score and the playback's copy.
    const long long all = times(bytes, copies);
    add(document_, all);
    addBuilt(all, 0);
}

void ImportBudget::addHeld(long long bytes)
{
    add(held_, bytes);
}

void ImportBudget::addLayout(long long bytes, std::size_t track)
{
    // Tracks past the last allowed index share its entry, which bounds the vector whatever index
    // is passed.
    const std::size_t at = std::min<std::size_t>(track, maxTrackCount - 1);
    if (at >= layouts_.size())
        layouts_.resize(at + 1, 0);
    layouts_[at] = std::min(most, layouts_[at] + std::max(bytes, 0LL));
    // A running maximum is enough, since a track's layout only ever grows.
    layout_ = std::max(layout_, layouts_[at]);
}

long long ImportBudget::compiledCopies() const
{
    // The window's compiled score and the playback's copy of it; the copy
    // that the playback lays out in play order, a bar as often as it is
    // heard; and a copy of what the sequence is compiled from, where notes
    // swing.
    const long long swing = swung_ ? 2 : 1;
    // Without an order of its own the score takes 2 copies, or 3 with swing. With one, a bar heard
    // three times takes 2 + 3 = 5, or 2 + 6 = 8 with swing.
    if (plays_.empty())
        return 1 + swing;
    return 2 + swing * (inBar_ ? barPlays_ : 1);
}

long long ImportBudget::sequenceTimes() const
{
    // Swing does not multiply here: the swung copy is what the sequence is compiled from, not a
    // second sequence.
    return !plays_.empty() && inBar_ ? barPlays_ : 1;
}

void ImportBudget::addBuilt(long long compiled, long long sequence)
{
    // compiled_ keeps a single copy for libraryBytes(), while built_ takes all of the window's and
    // playback's copies.
    compiled_ = std::min(most, compiled_ + std::max(compiled, 0LL));
    add(built_, std::min(most, times(compiled, compiledCopies()) + times(sequence, sequenceTimes())));
}

void ImportBudget::add(long long& count, long long bytes)
{
    // Negative amounts are taken as zero, so a count cannot fall.
    count = std::min(most, count + std::max(bytes, 0LL));
    // No figure is given at this point, because the rest of the score is still uncounted.
    if (counting_ == Counting::WhileBuilding && passed() != Passed::None)
        refuse(nullptr);
}

long long ImportBudget::bytes() const
{
    return std::min(most, importProgramBytes + scoreBytes());
}

long long ImportBudget::scoreBytes() const
{
    // What the reader holds is let go before anything is compiled, so the two phases are compared
    // and not added: document 100, held 60 and built 40 peak at 160.
    return std::min(most, document_ + std::max(held_, std::min(most, built_ + layout_)));
}

ImportBudget::Passed ImportBudget::passed() const
{
    // A score that lands exactly on a limit still passes.
    const bool machine = scoreBytes() > machine_;
    const bool file = bytes() > file_;
    // Past both, the smaller limit is named: the one that holds here.
    if (machine && file)
        return machine_ <= file_ ? Passed::Machine : Passed::File;
    return machine ? Passed::Machine : file ? Passed::File : Passed::None;
}

long long ImportBudget::libraryBytes() const
{
    return std::min(most, document_ + std::max(held_, compiled_));
}

void ImportBudget::check() const
{
    if (passed() != Passed::None)
        refuse("");
    // The hook is loaded once, so that clearing it meanwhile cannot leave a null call. It runs
    // only after the limits have held.
    if (void (*allowed)(const ImportBudget&) = allowedForTests.load())
        allowed(*this);
}

void ImportBudget::checkSoFar() const
{
    if (passed() != Passed::None)
        refuse("at least ");
}

void ImportBudget::refuse(const char* need) const
{
    // Each limit is set against what it bounds: the machine's share against
    // what the score takes beside the program, the file's allowance against
    // the whole program. The limit is rounded down and the need up, so that
    // the one stays below the other.
    const bool machine = passed() == Passed::Machine;
    const long long limit = machine ? machine_ : file_;
    const long long needed = machine ? scoreBytes() : bytes();
    const std::string whose = machine
                                  ? "that this computer allows for one score"
                                  : "allowed for a file of " + grouped((fileBytes_ + 1023) / 1024) + " KB";
    // Null and an empty text differ: null leaves the figure out, while the empty text gives it
    // with nothing before it.
    const std::string figure =
        need ? need + grouped(megabytesUp(needed)) + " MB of memory, more" : std::string("more memory");
    fail(ReadFailureKind::TooLarge,
         "The score would need " + figure + " than the " + grouped(limit >> 20) + " MB " + whose);
}

} // namespace zoza
