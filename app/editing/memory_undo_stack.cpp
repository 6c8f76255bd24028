/*
 * Keeps applied and undone edit steps in one list, with `current` as the boundary between them:
 * entries below it are applied, the rest can be redone. A pushed step is applied first, then
 * either joins the open group or goes through record, which discards the redo part, appends, trims
 * to the byte limit and notifies. Groups reach record as a single entry when they close. Clean and
 * saved positions are indices into the same list, so dropping old entries shifts them along with
 * `current`.
 */
#include "memory_undo_stack.h"

#include "zoza_json.h"

#include <stdexcept>

std::size_t estimateJsonBytes(const zoza::Json& value)
{
    switch (value.type()) {
    case zoza::Json::value_t::object: {
        // Nested values are added on top of the per-member share: an object with the key "a" and a
        // number costs 16 + 56 + 1 + 1 + 16 = 90.
        std::size_t bytes = 16 + 56 * value.size();
        for (auto it = value.begin(); it != value.end(); ++it)
            bytes += it.key().size() + 1 + estimateJsonBytes(it.value());
        return bytes;
    }
    case zoza::Json::value_t::array: {
        std::size_t bytes = 16 + 16 * value.size();
        for (const zoza::Json& element : value)
            bytes += estimateJsonBytes(element);
        return bytes;
    }
    case zoza::Json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        // Long text is charged by capacity, which can exceed its length: a capacity of 40 costs
        // 57.
        return text.size() <= 15 ? 32 : text.capacity() + 17;
    }
    default:
        return 16;
    }
}

ScoreEditCommand::ScoreEditCommand(const QString& label, Apply apply, std::size_t payloadBytes,
                                   std::size_t overhead)
    : QUndoCommand(label, nullptr), apply(std::move(apply)), bytes(payloadBytes + overhead)
{
}

ScoreEditCommand::~ScoreEditCommand() = default;

namespace {

std::uint64_t stepApplications = 0;

// Counted on entry and on exit, a throw included: a value read before,
// during or after an application differs from every later one.
struct CountedApplication {
    // Starting from 0, a reader sees 0 before the step, 1 while it runs and 2 afterwards.
    CountedApplication() { ++stepApplications; }
    ~CountedApplication() { ++stepApplications; }
};

} // namespace

std::uint64_t ScoreEditCommand::applications()
{
    return stepApplications;
}

void ScoreEditCommand::undo()
{
    const CountedApplication counted;
    apply(false);
}

void ScoreEditCommand::redo()
{
    const CountedApplication counted;
    apply(true);
}

MemoryUndoStack::Macro::Macro(const QString& label) : QUndoCommand(label, nullptr) {}

MemoryUndoStack::Macro::~Macro() = default;

void MemoryUndoStack::Macro::undo()
{
    // Reverse order, since each later step was applied on top of the earlier ones.
    for (auto it = commands.rbegin(); it != commands.rend(); ++it)
        (*it)->undo();
}

void MemoryUndoStack::Macro::redo()
{
    for (const auto& command : commands)
        command->redo();
}

MemoryUndoStack::~MemoryUndoStack()
{
    // The callback refers to the window; it goes first, then the open group
    // and the steps with everything they captured.
    onChanged = nullptr;
    macro.reset();
    entries.clear();
}

void MemoryUndoStack::push(std::unique_ptr<ScoreEditCommand> command)
{
    if (saving)
        throw std::runtime_error(
            "The score cannot change while it is being saved. Try again when the save has "
            "finished.");
    if (macro) {
        // Applied before it joins, so a step that throws adds neither an entry nor cost to the
        // group.
        command->redo();
        macro->bytes += command->cost();
        macro->commands.push_back(std::move(command));
        return;
    }
    command->redo();
    // Read before the move: within one call, the parameter could take over the pointer before
    // cost() is evaluated.
    const std::size_t cost = command->cost();
    record(std::move(command), cost);
}

void MemoryUndoStack::record(std::unique_ptr<QUndoCommand> command, std::size_t cost)
{
    while (int(entries.size()) > current) {
        total -= entries.back().second;
        entries.pop_back();
    }
    // With clean at 4 and current at 2, the clean state lay among the entries just dropped and
    // can't be reached again; a clean index of 2 or less survives.
    if (clean > current)
        clean = -1;
    total += cost;
    entries.emplace_back(std::move(command), cost);
    ++current;
    trim();
    changed();
}

void MemoryUndoStack::trim()
{
    // Since `current` is above 2, the front entry is an applied one. Undone entries count towards
    // the total but are not removed here, so it may stay above the limit.
    while (total > byteLimit && current > 2 && !entries.empty()) {
        total -= entries.front().second;
        entries.erase(entries.begin());
        --current;
        // From 0 this gives -1: the state before the dropped step can no longer be reached by
        // undoing.
        if (clean >= 0)
            --clean;
        // A change of limit can trim during a save, so the saved index has to shift as well.
        if (savedState >= 0)
            --savedState;
    }
}

void MemoryUndoStack::changed()
{
    if (onChanged)
        onChanged();
}

void MemoryUndoStack::beginMacro(const QString& label)
{
    if (!macro)
        macro = std::make_unique<Macro>(label);
}

void MemoryUndoStack::endMacro()
{
    if (!macro)
        return;
    // Emptying `macro` first means the group already counts as closed when record runs the change
    // callback.
    std::unique_ptr<Macro> group = std::move(macro);
    if (group->commands.empty())
        return;
    const std::size_t cost = group->bytes;
    record(std::move(group), cost);
}

bool MemoryUndoStack::undo()
{
    if (current <= 0 || macro || saving)
        return false;
    // The last applied step sits at current - 1, the next one to redo at `current`.
    entries[std::size_t(current - 1)].first->undo();
    --current;
    changed();
    return true;
}

bool MemoryUndoStack::redo()
{
    if (current >= int(entries.size()) || macro || saving)
        return false;
    entries[std::size_t(current)].first->redo();
    ++current;
    changed();
    return true;
}

void MemoryUndoStack::clear()
{
    macro.reset();
    entries.clear();
    total = 0;
    current = 0;
    clean = 0;
    // If a save is still running, its endSave(true) then sets the clean index to -1.
    savedState = -1;
    changed();
}

void MemoryUndoStack::setLimit(std::size_t bytes)
{
    if (bytes == byteLimit)
        return;
    byteLimit = bytes;
    trim();
    changed();
}

void MemoryUndoStack::setClean()
{
    clean = current;
}

void MemoryUndoStack::beginSave()
{
    saving = true;
    savedState = current;
}

void MemoryUndoStack::endSave(bool written)
{
    if (!saving)
        return;
    saving = false;
    // May be -1 here, which leaves no index clean.
    if (written)
        clean = savedState;
    savedState = -1;
}

UndoMacroScope::UndoMacroScope(MemoryUndoStack& history, const QString& label)
    : history(history), opened(!history.macroOpen())
{
    // `opened` is initialized before this call; read afterwards, macroOpen() would be true for the
    // outermost scope too, and no scope would close the group.
    history.beginMacro(label);
}

UndoMacroScope::~UndoMacroScope()
{
    if (!opened)
        return;
    // Closing records the group and runs the change callback, which only
    // refreshes the window; a failure there must not end the process while
    // an exception of the command is already on its way.
    try {
        history.endMacro();
    } catch (...) {
    }
}
