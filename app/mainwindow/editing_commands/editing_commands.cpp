// The editing commands' state; the commands are in note_entry.cpp,
// entry_commands.cpp and clipboard_commands.cpp.

#include "editing_commands.h"

#include <utility>

namespace zoza::window {

// Moves the context in, then binds the shorter names to the member, not to the emptied parameter.
// This relies on context being declared before them in the class. The references make commands see
// the window's current values, not copies from construction.
EditingCommands::EditingCommands(Context context)
    : context(std::move(context)), score(this->context.session.score), loading(this->context.session.loading),
      saving(this->context.session.saving), scorePage(this->context.scorePage),
      preferences(this->context.preferences), actions(this->context.actions),
      inputDuration(this->context.inputDuration), noteInputVelocity(this->context.noteInputVelocity),
      pendingFretDigit(this->context.pendingFretDigit), fretOverride(this->context.fretOverride),
      pitchOverride(this->context.pitchOverride), preferredString(this->context.preferredString),
      currentTuplet(this->context.currentTuplet)
{
}

} // namespace zoza::window
