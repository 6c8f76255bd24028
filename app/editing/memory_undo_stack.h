#pragma once

// The undo history of the main window: a linear list of edit steps bounded by
// memory, not by a number of steps.
//
// A step is a ScoreEditCommand: a label, one callback that installs the new
// state (redo) or the old state (undo), and an estimate of the bytes its
// captured state holds. MemoryUndoStack keeps the steps, oldest first, and
// drops the oldest ones when the sum of their costs passes the limit, always
// keeping the two most recent applied steps. Several pushes can be grouped
// into one step (a macro); open one with UndoMacroScope so that a command that
// throws half-way still closes its group.
//
// The history also remembers the index at which the document matched its file
// (the clean index); the window is modified while index() != cleanIndex().
// While a save writes the current state, the history takes no step at all, so
// that no edit can slip in and later pass for saved.
// Interface thread only; nothing here takes a lock.

#include "zoza_json_fwd.h"

#include <QString>
#include <QUndoCommand>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The fixed memory, in bytes, that each kind of step adds to the estimate of
// the JSON it holds (the captured state and the command object themselves).
namespace undoOverhead {
inline constexpr std::size_t perMeasure = 296;     // commitDocument, measures only
inline constexpr std::size_t wholeDocument = 152;  // commitDocument, patches
inline constexpr std::size_t singleMeasure = 1080; // commitSingleMeasure
inline constexpr std::size_t headers = 160;        // commitHeaders
inline constexpr std::size_t startingTempo = 96;   // commitStartingTempo
inline constexpr std::size_t insertBar = 680;      // commitInsertBar
inline constexpr std::size_t trackList = 344;      // commitTrackList
inline constexpr std::size_t barRange = 200;       // commitBarRange
inline constexpr std::size_t noteEntry = 104;      // one-measure steps of note entry and notation marks
inline constexpr std::size_t measureEdit = 120;    // one-measure steps of most commands
inline constexpr std::size_t tieNote = 128;        // the "Tie note" one-measure step
inline constexpr std::size_t mixerSlider = 32912;  // a track's volume or pan (total cost)
inline constexpr std::size_t mixerSwitch = 32872;  // a track's mute or solo (total cost)
} // namespace undoOverhead

// The estimated memory of a JSON value in bytes, the payload measure of every
// step: an object 16 + 56 per member + its keys (+1 each) and values, an
// array 16 + 16 per element + its elements, a string 32 when it fits the
// inline buffer (15 bytes) else its capacity + 17, anything else 16.
std::size_t estimateJsonBytes(const zoza::Json& value);

// One undoable edit. `apply(true)` installs the new state, `apply(false)` the
// old one; the callback owns everything it captured.
class ScoreEditCommand : public QUndoCommand {
  public:
    using Apply = std::function<void(bool redo)>;

    // cost() = payloadBytes + overhead.
    ScoreEditCommand(const QString& label, Apply apply, std::size_t payloadBytes, std::size_t overhead);
    ~ScoreEditCommand() override;

    void undo() override;
    void redo() override;

    std::size_t cost() const { return bytes; }

    // Grows with every application of any step, undo and redo alike: what
    // is worked out from the document and kept holds while it stays the same.
    static std::uint64_t applications();

  private:
    Apply apply;
    std::size_t bytes = 0;
};

class MemoryUndoStack {
  public:
    // A group of steps recorded as one entry; undone last step first.
    class Macro : public QUndoCommand {
      public:
        explicit Macro(const QString& label);
        ~Macro() override;
        void undo() override;
        void redo() override;

        std::vector<std::unique_ptr<ScoreEditCommand>> commands; // push order
        std::size_t bytes = 48;
    };

    static constexpr std::size_t defaultLimit = std::size_t(256) * 1024 * 1024;

    MemoryUndoStack() = default;
    ~MemoryUndoStack();
    MemoryUndoStack(const MemoryUndoStack&) = delete;
    MemoryUndoStack& operator=(const MemoryUndoStack&) = delete;

    // Applies the step (redo) and records it. Inside an open group the step
    // only joins the group. Outside one, the undone steps are dropped first
    // (and the clean index becomes -1 when it was among them), the history
    // is trimmed to the limit and onChanged runs. A step whose first
    // application throws is destroyed and nothing is recorded; the exception
    // reaches the caller. While a save runs the step is refused: it throws
    // std::runtime_error without applying it.
    void push(std::unique_ptr<ScoreEditCommand> command);

    // Opens a group (nothing when one is open: it keeps collecting) and closes
    // it: a group with steps is recorded as one entry, an empty one is
    // dropped silently. Prefer UndoMacroScope over calling these directly.
    void beginMacro(const QString& label);
    void endMacro();

    // Step back or forth; nothing (false) at either end, while a group is
    // open or while a save runs. When the step's callback throws, the index stays where it was
    // and the exception reaches the caller.
    bool undo();
    bool redo();

    // Forgets every step and an open group (nothing is undone); the current
    // document becomes the clean state.
    void clear();
    // A new byte limit: trims at once. The same limit does nothing.
    void setLimit(std::size_t bytes);
    // The current document matches its file.
    void setClean();
    // A save of the current state begins: until endSave no step is taken.
    void beginSave();
    // The save ends. When it wrote the file, the state it began with becomes
    // the clean one: no clean state when its steps were dropped meanwhile
    // (trimmed, or the history cleared).
    void endSave(bool written);
    bool saveRunning() const { return saving; }

    int index() const { return current; }
    int count() const { return int(entries.size()); }
    int cleanIndex() const { return clean; }
    bool isClean() const { return clean == current; }
    bool macroOpen() const { return macro != nullptr; }
    std::size_t totalBytes() const { return total; }
    std::size_t limit() const { return byteLimit; }
    // The cost of entry i (oldest first).
    std::size_t entryCost(int i) const { return entries.at(std::size_t(i)).second; }
    QString entryText(int i) const { return entries.at(std::size_t(i)).first->text(); }

    // Runs after every push outside a group, every recorded group, undo,
    // redo, clear and change of limit.
    std::function<void()> onChanged;

  private:
    void record(std::unique_ptr<QUndoCommand> command, std::size_t cost);
    void trim();
    void changed();

    std::vector<std::pair<std::unique_ptr<QUndoCommand>, std::size_t>> entries; // oldest first
    std::unique_ptr<Macro> macro;
    std::size_t total = 0;
    std::size_t byteLimit = defaultLimit;
    int current = 0;
    int clean = 0;
    bool saving = false;
    int savedState = -1; // the index a running save began with, -1 when dropped
};

// Groups every step pushed while it lives into one undo step, and closes the
// group however the scope ends, an exception included: steps that were
// applied before a failure stay recorded, so the document, the history and
// the modified mark agree. A scope opened inside another group joins it and
// leaves the closing to the outer one.
class UndoMacroScope {
  public:
    UndoMacroScope(MemoryUndoStack& history, const QString& label);
    ~UndoMacroScope();
    UndoMacroScope(const UndoMacroScope&) = delete;
    UndoMacroScope& operator=(const UndoMacroScope&) = delete;

  private:
    MemoryUndoStack& history;
    bool opened = false;
};
