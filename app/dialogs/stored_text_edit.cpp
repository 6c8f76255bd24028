#include "stored_text_edit.h"

#include "shown_text.h"

#include <QLineEdit>
#include <QVariant>

namespace zoza {

namespace {

// The edit's property holding the text showStoredText gave it.
constexpr char shownProperty[] = "zozaShownStoredText";

} // namespace

void showStoredText(QLineEdit* edit, const std::string& stored)
{
    edit->setText(shownPrefix(shownText(stored), edit->maxLength()));
    // As the edit holds it, whatever it makes of the text.
    edit->setProperty(shownProperty, edit->text());
}

void takeEditedText(const QLineEdit* edit, zoza::Json& field)
{
    if (!field.is_string() || edit->text() != edit->property(shownProperty).toString())
        field = edit->text().toStdString();
}

} // namespace zoza
