// Section markers: the marker dialog of one bar and the markers list. A
// marker is the "marker" member of a measure header; every change is one
// header step of the undo history.

#include "bar_dialogs.h"

#include "command_chain.h"
#include "compiled_score.h"
#include "document_access.h"
#include "screen_fit.h"
#include "stored_text_edit.h"
#include "track_colour.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace {

namespace doc = zoza::doc;
namespace mh = zoza::doc::measureHeader;

// A 12 by 12 pixel square in one colour, shown beside the marker's name in the list.
QIcon swatch(const QColor& colour)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Builds the complete marker, type tags included. The colour is stored as red, green and blue from
// 0 to 255; its alpha is dropped.
zoza::Json markerObject(zoza::Json title, const QColor& colour)
{
    return {{doc::typeTag, "Marker"},
            {doc::marker::title, std::move(title)},
            {doc::marker::color,
             {{doc::typeTag, "Color"},
              {doc::color::r, colour.red()},
              {doc::color::g, colour.green()},
              {doc::color::b, colour.blue()}}}};
}

} // namespace

namespace zoza::window {

// Both commands are registered straight in the command registry, not as branches of the dialog
// chain, so they don't pass the score, loading and saving checks of dialogCommand(). editMarker()
// makes those checks itself.
void BarDialogs::registerMarkerCommands(CommandRegistry& registry)
{
    registry.addCommand(StepInsertMarker, {QStringLiteral("Marker_Insert")},
                        [this](const QString&, const QString&) { editMarker(context.cursor().bar); });
    registry.addCommand(StepMarkerList, {QStringLiteral("Marker_List")},
                        [this](const QString&, const QString&) { showMarkerList(); });
}

// Numbers the name by the markers in earlier bars; the bar's own marker doesn't count. With
// markers at indices 0 and 4, index 6 gets "Section 3". Later markers are not looked at, so the
// name need not be unique.
QString BarDialogs::defaultMarkerName(int bar) const
{
    const zoza::Json& headers = context.session.score->document.at(doc::document::song).at(doc::song::measureHeaders);
    int before = 0;
    for (int b = 0; b < bar && size_t(b) < headers.size(); ++b) {
        // A missing marker and one stored as null both count as none, which matters because
        // deleting or moving a marker leaves a null behind.
        if (!headers.at(size_t(b)).value(mh::marker, zoza::Json()).is_null())
            ++before;
    }
    return QStringLiteral("Section %1").arg(before + 1);
}

void BarDialogs::editMarker(int bar)
{
    if (!context.session.score || context.session.loading || context.session.saving)
        return;
    const zoza::Json& headers = context.session.score->document.at(doc::document::song).at(doc::song::measureHeaders);
    if (bar < 0 || size_t(bar) >= headers.size())
        return;
    // Held as a copy: after the dialog it still tells whether the bar had a marker to move.
    const zoza::Json existing = headers.at(size_t(bar)).value(mh::marker, zoza::Json());
    // The title stays whole unless the user changes what the edit shows.
    zoza::Json title = defaultMarkerName(bar).toStdString();
    // Red is the colour of a new marker, and the same 255, 0, 0 fills in for components an
    // existing marker lacks.
    QColor colour(255, 0, 0);
    if (existing.is_object()) {
        title = existing.value(doc::marker::title, std::string());
        const zoza::Json colourObject = existing.value(doc::marker::color, zoza::Json::object());
        colour = QColor(colourObject.value(doc::color::r, 255), colourObject.value(doc::color::g, 0),
                        colourObject.value(doc::color::b, 0));
    }

    QDialog dialog(context.parent);
    dialog.setObjectName(QStringLiteral("MarkerDialog"));
    dialog.setWindowTitle(QStringLiteral("Insert/Edit a Marker"));
    auto* form = new QFormLayout(&dialog);
    auto* barSpin = new QSpinBox(&dialog);
    barSpin->setObjectName(QStringLiteral("MarkerBar"));
    // The dialog counts bars from 1 and the document from 0. Limiting the range to the header
    // count keeps the target index valid.
    barSpin->setRange(1, int(headers.size()));
    barSpin->setValue(bar + 1);
    form->addRow(QStringLiteral("Bar"), barSpin);
    auto* nameEdit = new QLineEdit(&dialog);
    nameEdit->setObjectName(QStringLiteral("MarkerName"));
    zoza::showStoredText(nameEdit, title.get_ref<const std::string&>());
    form->addRow(QStringLiteral("Name"), nameEdit);
    QComboBox* colourBox = makeColorCombo(&dialog, colour, QStringLiteral("MarkerColor"));
    form->addRow(QStringLiteral("Color"), colourBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // A name of blanks alone cannot be accepted. The test trims, but the text in the edit is left
    // as typed.
    const auto checkName = [ok, nameEdit] { ok->setEnabled(!nameEdit->text().trimmed().isEmpty()); };
    // textChanged fires only on later changes, so the first state has to be set by hand; a marker
    // stored with an empty title opens with OK disabled.
    checkName();
    QObject::connect(nameEdit, &QLineEdit::textChanged, &dialog, checkName);
    nameEdit->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return;

    const int target = barSpin->value() - 1;
    // The changed headers by bar index, gathered so that a move is committed as one step instead
    // of a removal and an insertion.
    std::map<int, zoza::Json> changes;
    // Moving a marker from index 3 to 7 puts two headers in the map: 3 with a null marker and 7
    // with the new one. Without a move, or for a new marker, only the target is entered.
    if (existing.is_object() && target != bar) {
        // The marker moves.
        zoza::Json left = headers.at(size_t(bar));
        left[mh::marker] = nullptr;
        changes.emplace(bar, std::move(left));
    }
    // The whole header is copied so that its other members survive. A marker already in the target
    // bar is replaced.
    zoza::Json header = headers.at(size_t(target));
    zoza::takeEditedText(nameEdit, title);
    header[mh::marker] = markerObject(std::move(title), colourBox->currentData().value<QColor>());
    changes.emplace(target, std::move(header));
    context.commitHeaders(QStringLiteral("Edit section marker"), std::move(changes));
}

void BarDialogs::showMarkerList()
{
    if (!context.session.score)
        return;
    QDialog dialog(context.parent);
    dialog.setObjectName(QStringLiteral("MarkersListDialog"));
    dialog.setWindowTitle(QStringLiteral("Markers List"));
    resizeWithinScreen(&dialog, {480, 300});
    auto* layout = new QHBoxLayout(&dialog);
    auto* table = new QTableWidget(0, 2, &dialog);
    table->setObjectName(QStringLiteral("MarkersTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("Bar"), QStringLiteral("Name")});
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);
    auto* column = new QVBoxLayout;
    layout->addLayout(column);
    // Buttons line up in the column in the order of the calls; a null name leaves the object name
    // unset.
    const auto addButton = [&](const char* text, const char* name) {
        auto* button = new QPushButton(QString::fromLatin1(text), &dialog);
        if (name)
            button->setObjectName(QString::fromLatin1(name));
        column->addWidget(button);
        return button;
    };
    QPushButton* add = addButton("Add", "MarkerAdd");
    QPushButton* edit = addButton("Edit", "MarkerEdit");
    QPushButton* remove = addButton("Delete", "MarkerDelete");
    QPushButton* go = addButton("Go", "MarkerGo");
    column->addStretch();
    QPushButton* close = addButton("Close", nullptr);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);

    // Rebuilds the table from the document's markers. It captures the widget pointers by value
    // because the click handlers keep copies of it.
    const auto refresh = [this, table, edit, remove, go] {
        // Read before the row count changes, since removing rows can move the current row.
        const int remembered = table->currentRow();
        const QList<SectionMarker> markers = context.markers();
        table->setRowCount(int(markers.size()));
        for (int i = 0; i < markers.size(); ++i) {
            auto* barItem = new QTableWidgetItem(QString::number(markers[i].bar + 1));
            // The cell shows the bar from 1, while the user role keeps the index from 0 that the
            // buttons work with.
            barItem->setData(Qt::UserRole, markers[i].bar);
            table->setItem(i, 0, barItem);
            table->setItem(i, 1, new QTableWidgetItem(swatch(markers[i].color), markers[i].title));
        }
        // Keeps the selection near where it was. After deleting the last of five rows, 4 is
        // clamped to 3; on the first fill, -1 becomes 0.
        if (table->rowCount() > 0)
            table->selectRow(std::min(std::max(remembered, 0), table->rowCount() - 1));
        for (QPushButton* button : {edit, remove, go})
            button->setEnabled(table->rowCount() > 0);
    };
    // The bar of the current row, or -1.
    const auto currentBar = [table] {
        // With no current row the row is -1, for which the table returns no item.
        const QTableWidgetItem* item = table->item(table->currentRow(), 0);
        return item ? item->data(Qt::UserRole).toInt() : -1;
    };
    // Works on the cursor's bar, not the selected row, so if that bar already has a marker the
    // dialog edits it.
    QObject::connect(add, &QPushButton::clicked, &dialog, [this, refresh] {
        editMarker(context.cursor().bar);
        refresh();
    });
    QObject::connect(edit, &QPushButton::clicked, &dialog, [this, refresh, currentBar] {
        if (const int bar = currentBar(); bar >= 0)
            editMarker(bar);
        refresh();
    });
    QObject::connect(remove, &QPushButton::clicked, &dialog, [this, refresh, currentBar] {
        if (const int bar = currentBar(); bar >= 0) {
            zoza::Json header =
                context.session.score->document.at(doc::document::song).at(doc::song::measureHeaders).at(size_t(bar));
            // The marker is set to null on a copy of the header, and the commit puts that copy in
            // place.
            header[mh::marker] = nullptr;
            context.commitHeaders(QStringLiteral("Delete section marker"), {{bar, std::move(header)}});
        }
        refresh();
    });
    // The bar is selected before the dialog closes, and the focus goes back to the editor
    // afterwards. Without a current row the dialog stays open.
    const auto goToMarker = [this, &dialog, currentBar] {
        const int bar = currentBar();
        if (bar < 0)
            return;
        context.selectBar(bar);
        dialog.accept();
        context.restoreEditorFocus();
    };
    QObject::connect(go, &QPushButton::clicked, &dialog, goToMarker);
    // The signal's row and column are ignored; the double-click has already made its row the
    // current one.
    QObject::connect(table, &QTableWidget::cellDoubleClicked, &dialog, goToMarker);
    // The first fill also sets which buttons are enabled, so it has to come before exec().
    refresh();
    dialog.exec();
}

} // namespace zoza::window
