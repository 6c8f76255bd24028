#pragma once

// A line edit that shows a text of the score, which may be longer than the
// edit holds or a page shows: the edit shows what a page would, no longer
// than the edit's maximum length, and the stored text is written back whole
// unless the user changed what the edit showed. So a dialog accepted without
// touching the field leaves it as it was.

#include "zoza_json.h"

#include <string>

class QLineEdit;

namespace zoza {

// Shows `stored` in `edit` as far as it can (set the edit's maximum length
// first) and remembers what it showed.
void showStoredText(QLineEdit* edit, const std::string& stored);
// Puts the edit's text in `field` when the user changed what the edit
// showed, or when `field` holds no text (a member the object lacked);
// otherwise `field`, the stored text the edit was given, stays whole.
void takeEditedText(const QLineEdit* edit, zoza::Json& field);

} // namespace zoza
