/*
 * Edits a score's page setup, kept as JSON, and stores or reads a default setup in the settings
 * file. loadPageSetup() fills the widgets with blockChanges set; after that, each edit reaches
 * onChanged(), which brings the format and orientation boxes in line with the size, checks the
 * margins and passes the result of pageSetup() to the callback. The width and height boxes hold
 * the real size: choosing a format or an orientation just rewrites these two through setSize().
 * The header and footer elements share one index, from headerFooterKeys(), across bits, check
 * boxes and text fields.
 */
#include "page_setup_editor.h"

#include "document_access.h"
#include "shown_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace doc = zoza::doc;
using zoza::Json;

namespace {

// Width is the shorter side in each entry; onChanged() relies on this when it compares the smaller
// and larger side of the page.
struct PaperFormat {
    const char* name;
    int width;
    int height;
};
// Portrait sizes in millimetres; index 4 is "Custom".
constexpr PaperFormat paperFormats[] = {
    {"A4", 210, 297}, {"A5", 148, 210}, {"Letter", 216, 279}, {"Legal", 216, 356}};
// Both the number of entries in paperFormats and the index of "Custom" in the combo box, which is
// added after them. A new format has to raise it, or the search in onChanged() and the guard in
// onPageFormat() go wrong.
constexpr int customFormat = 4;
// The index of "Landscape" in orientationBox; portrait is 0.
constexpr int landscape = 1;
// The nine lowest bits, one for each entry of headerFooterKeys(): 2 to the power of 9, less 1.
constexpr int allElements = 511;

// The margins in the order the editor shows them.
const char* const marginNames[] = {doc::padding::top, doc::padding::bottom, doc::padding::left,
                                   doc::padding::right};
// The order of the stored default.
const char* const storedMarginOrder[] = {doc::padding::left, doc::padding::right, doc::padding::top,
                                         doc::padding::bottom};

// The element bits, whether stored as a plain number or as an enumerated value.
int elementsOf(const Json& setup)
{
    // A setup without this member shows all elements.
    const auto found = setup.find(doc::pageSetup::headerAndFooter);
    if (found == setup.end())
        return allElements;
    if (found->is_object())
        return zoza::enumValueOr(*found, allElements);
    return found->get<int>();
}

// Writes the element bits back in the form the setup already has.
void setElements(Json& setup, int elements)
{
    // A missing member is created here and ends up as a plain number. An object keeps its other
    // members, and only its value is replaced.
    Json& member = setup[doc::pageSetup::headerAndFooter];
    if (member.is_object())
        member[doc::enumeration::value] = elements;
    else
        member = elements;
}

} // namespace

const QStringList& headerFooterKeys()
{
    namespace setup = doc::pageSetup;
    static const QStringList keys = {setup::title,         setup::subtitle,  setup::artist,
                                     setup::album,         setup::words,     setup::music,
                                     setup::wordsAndMusic, setup::copyright, setup::pageNumber};
    return keys;
}

zoza::FileWriteResult savePageSetupDefaults(const QString& settingsFile, const Json& setup)
{
    // CallerTells leaves it to the caller to report a failure, which saveDefault() does from the
    // returned result.
    return writeSettings(
        settingsFile,
        [&](IniSettings& settings) {
            settings.beginGroup(QStringLiteral("PageSetupDefaults"));
            const Json& size = setup.at(doc::pageSetup::pageSize);
            const Json& margin = setup.at(doc::pageSetup::pageMargin);
            settings.setValue(QStringLiteral("Width"), size.at(doc::point::x).get<int>());
            settings.setValue(QStringLiteral("Height"), size.at(doc::point::y).get<int>());
            for (const char* name : storedMarginOrder)
                settings.setValue(QLatin1String(name), margin.at(name).get<int>());
            settings.setValue(QStringLiteral("Proportion"),
                              setup.at(doc::pageSetup::scoreSizeProportion).get<double>());
            // Stored as a plain number whichever form the setup uses; loadPageSetupDefaults() puts
            // it back in the form of the setup it fills.
            settings.setValue(QStringLiteral("Elements"), elementsOf(setup));
            for (const QString& key : headerFooterKeys())
                settings.setValue(key,
                                  QString::fromStdString(setup.at(key.toStdString()).get<std::string>()));
            settings.endGroup();
        },
        SettingsFailureNotice::CallerTells);
}

// The setup comes in by value and serves as the base: the stored defaults are laid over it, and
// members that have no stored counterpart stay as they were.
Json loadPageSetupDefaults(const QString& settingsFile, Json setup)
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("PageSetupDefaults"));
    // The width stands for the whole group: without it no default counts as saved, and the base
    // goes back unchanged.
    if (!settings.contains(QStringLiteral("Width")))
        return setup;
    Json& size = setup[doc::pageSetup::pageSize];
    size[doc::point::x] = settings.value(QStringLiteral("Width"), 210).toInt();
    size[doc::point::y] = settings.value(QStringLiteral("Height"), 297).toInt();
    Json& margin = setup[doc::pageSetup::pageMargin];
    for (const char* name : storedMarginOrder)
        margin[name] = settings.value(QLatin1String(name), 10).toInt();
    setup[doc::pageSetup::scoreSizeProportion] = settings.value(QStringLiteral("Proportion"), 1.0).toDouble();
    setElements(setup, settings.value(QStringLiteral("Elements"), allElements).toInt());
    for (const QString& key : headerFooterKeys()) {
        const std::string name = key.toStdString();
        // A template that is not stored keeps the text of the base, or is empty if the base has
        // none.
        const QString current = QString::fromStdString(setup.value(name, std::string()));
        setup[name] = settings.value(key, current).toString().toStdString();
    }
    return setup;
}

PageSetupEditor::PageSetupEditor(const Json& pageSetup, QString settingsFile, const Json& defaultBase,
                                 QWidget* parent)
    : QWidget(parent), initial(pageSetup), defaultBase(defaultBase), settingsFile(std::move(settingsFile))
{
    setObjectName(QStringLiteral("PageSetupEditor"));
    setMinimumWidth(600);
    auto* layout = new QVBoxLayout(this);

    auto* grid = new QGridLayout();
    auto* formatGroup = new QGroupBox(QStringLiteral("Page Format"));
    auto* formatRow = new QHBoxLayout(formatGroup);
    formatBox = new QComboBox();
    formatBox->setObjectName(QStringLiteral("PageFormat"));
    for (const PaperFormat& format : paperFormats)
        formatBox->addItem(QLatin1String(format.name));
    formatBox->addItem(QStringLiteral("Custom"));
    const auto sizeBox = [](const char* name) {
        auto* box = new QSpinBox();
        box->setObjectName(QLatin1String(name));
        // The spin box moves a value outside its range to the nearest end, so a page 30 mm wide
        // would be shown, and returned by pageSetup(), as 50.
        box->setRange(50, 2000);
        box->setFixedWidth(85);
        return box;
    };
    widthBox = sizeBox("PageWidth");
    heightBox = sizeBox("PageHeight");
    formatRow->addWidget(formatBox);
    formatRow->addStretch();
    formatRow->addWidget(widthBox);
    formatRow->addWidget(new QLabel(QStringLiteral("×")));
    formatRow->addWidget(heightBox);
    formatRow->addWidget(new QLabel(QStringLiteral("mm")));
    grid->addWidget(formatGroup, 0, 0, 1, 2);

    auto* orientationGroup = new QGroupBox(QStringLiteral("Orientation"));
    auto* orientationLayout = new QVBoxLayout(orientationGroup);
    orientationBox = new QComboBox();
    orientationBox->setObjectName(QStringLiteral("PageOrientation"));
    orientationBox->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    orientationLayout->addWidget(orientationBox);
    grid->addWidget(orientationGroup, 1, 0);

    auto* marginGroup = new QGroupBox(QStringLiteral("Margins (mm)"));
    auto* marginForm = new QFormLayout(marginGroup);
    for (const char* name : marginNames) {
        const QString key = QLatin1String(name);
        auto* box = new QSpinBox();
        box->setObjectName(QStringLiteral("Margin_") + key);
        box->setRange(0, 1000);
        // Keyed by the member name in the JSON, so that loading and reading back can loop over the
        // boxes whatever order they are shown in.
        margins.insert(key, box);
        marginForm->addRow(key.left(1).toUpper() + key.mid(1), box);
    }
    grid->addWidget(marginGroup, 1, 1, 2, 1);

    auto* scoreGroup = new QGroupBox(QStringLiteral("Score Size"));
    auto* scoreForm = new QFormLayout(scoreGroup);
    proportionBox = new QSpinBox();
    proportionBox->setObjectName(QStringLiteral("ScoreProportion"));
    proportionBox->setRange(50, 150);
    proportionBox->setSuffix(QStringLiteral("%"));
    scoreForm->addRow(QStringLiteral("Proportions"), proportionBox);
    grid->addWidget(scoreGroup, 2, 0);
    layout->addLayout(grid);

    // The doubled ampersand is shown as a single one; a lone ampersand would mark a shortcut key.
    auto* elementsGroup = new QGroupBox(QStringLiteral("Header && Footer"));
    auto* elementsGrid = new QGridLayout(elementsGroup);
    // One text for each key, in the order of headerFooterKeys().
    static const char* const showTexts[] = {"Title", "Subtitle",       "Artist",    "Album",      "Words",
                                            "Music", "Words && Music", "Copyright", "Page Number"};
    const QStringList& keys = headerFooterKeys();
    for (int k = 0; k < keys.size(); ++k) {
        auto* show = new QCheckBox(QLatin1String(showTexts[k]));
        show->setObjectName(QStringLiteral("Show_") + keys[k]);
        auto* text = new QLineEdit();
        text->setObjectName(QStringLiteral("Template_") + keys[k]);
        const int row = k < 8 ? k : 9;
        elementsGrid->addWidget(show, row, 0);
        elementsGrid->addWidget(text, row, 1);
        showBoxes << show;
        templateEdits << text;
    }
    copyrightSecondLine = new QLineEdit();
    copyrightSecondLine->setObjectName(QStringLiteral("CopyrightSecondLine"));
    elementsGrid->addWidget(copyrightSecondLine, 8, 1);
    layout->addWidget(elementsGroup);

    auto* help =
        new QLabel(QStringLiteral("Templates: %TITLE%, %SUBTITLE%, %ARTIST%, %ALBUM%, %WORDS%, %MUSIC%, "
                                  "%WORDSMUSIC%, %COPYRIGHT%, %N% (page), %P% (pages)"));
    help->setWordWrap(true);
    layout->addWidget(help);
    message = new QLabel();
    message->setStyleSheet(QStringLiteral("color: #c43a3a"));
    layout->addWidget(message);

    auto* buttons = new QHBoxLayout();
    auto* save = new QPushButton(QStringLiteral("Save As Default Setup"));
    save->setObjectName(QStringLiteral("SaveDefaultSetup"));
    auto* apply = new QPushButton(QStringLiteral("Apply Default Setup"));
    apply->setObjectName(QStringLiteral("ApplyDefaultSetup"));
    buttons->addWidget(save);
    buttons->addWidget(apply);
    layout->addLayout(buttons);

    for (QSpinBox* box : {widthBox, heightBox, proportionBox})
        connect(box, &QSpinBox::valueChanged, this, [this] { onChanged(); });
    for (QSpinBox* box : std::as_const(margins))
        connect(box, &QSpinBox::valueChanged, this, [this] { onChanged(); });
    for (int k = 0; k < showBoxes.size(); ++k) {
        QLineEdit* text = templateEdits[k];
        connect(showBoxes[k], &QCheckBox::toggled, this, [this, text](bool on) {
            // Only the field is disabled. Its text stays, and pageSetup() still writes it, so a
            // hidden element keeps its template.
            text->setEnabled(on);
            onChanged();
        });
        connect(text, &QLineEdit::textChanged, this, [this] { onChanged(); });
    }
    connect(showBoxes[headerFooterKeys().indexOf(QLatin1String(doc::pageSetup::copyright))],
            &QCheckBox::toggled, copyrightSecondLine, &QLineEdit::setEnabled);
    connect(copyrightSecondLine, &QLineEdit::textChanged, this, [this] { onChanged(); });
    connect(save, &QPushButton::clicked, this, [this] { saveDefault(); });
    connect(apply, &QPushButton::clicked, this, [this] { applyDefault(); });
    connect(formatBox, &QComboBox::currentIndexChanged, this, [this](int index) { onPageFormat(index); });
    connect(orientationBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { onOrientation(index); });
    // Comes last, because it fills all the widgets made above and ends in onChanged().
    loadPageSetup(initial);
}

PageSetupEditor::~PageSetupEditor() = default;

void PageSetupEditor::loadPageSetup(const Json& setup)
{
    // Each setter below may emit a change signal. Without this flag onChanged() would run on
    // half-filled widgets, and setting the orientation or format box could resize the page.
    blockChanges = true;
    const Json& size = setup.at(doc::pageSetup::pageSize);
    widthBox->setValue(size.at(doc::point::x).get<int>());
    heightBox->setValue(size.at(doc::point::y).get<int>());
    // A square page counts as portrait, here and in onChanged().
    orientationBox->setCurrentIndex(heightBox->value() < widthBox->value() ? landscape : 0);
    // A neutral start: the call of onChanged() at the end looks for the format that matches the
    // size.
    formatBox->setCurrentIndex(customFormat);
    // Stored as a fraction and shown in percent. It is rounded because 100 * 0.57 comes out just
    // under 57 in floating point and would be cut to 56.
    proportionBox->setValue(int(std::lround(100 * setup.value(doc::pageSetup::scoreSizeProportion, 1.0))));
    const Json& margin = setup.at(doc::pageSetup::pageMargin);
    for (auto it = margins.cbegin(); it != margins.cend(); ++it)
        it.value()->setValue(margin.at(it.key().toStdString()).get<int>());
    const int elements = elementsOf(setup);
    const QStringList& keys = headerFooterKeys();
    // A template of a megabyte is shown as far as a page would show it: an
    // edit given all of it would hold the window for seconds.
    loaded = setup;
    shownTemplates.clear();
    for (int k = 0; k < keys.size(); ++k) {
        // Elements of 5, for example, has bits 0 and 2 set and shows the title and the artist.
        const bool shown = (elements >> k) & 1;
        showBoxes[k]->setChecked(shown);
        const std::string text = setup.value(keys[k].toStdString(), std::string());
        if (keys[k] == QLatin1String(doc::pageSetup::copyright)) {
            // The text is split at its first line break, and everything after it goes to the
            // second field. Without a break, substr() takes the whole text and the second field is
            // empty.
            const std::size_t lineEnd = text.find('\n');
            templateEdits[k]->setText(zoza::shownText(text.substr(0, lineEnd)));
            copyrightSecondLine->setText(
                lineEnd == std::string::npos ? QString() : zoza::shownText(text.substr(lineEnd + 1)));
            copyrightSecondLine->setEnabled(shown);
            shownSecondLine = copyrightSecondLine->text();
        } else {
            templateEdits[k]->setText(zoza::shownText(text));
        }
        // Set directly as well, because toggled is emitted only on a change: a box that was
        // unchecked and stays so would leave its field enabled.
        templateEdits[k]->setEnabled(shown);
        // Read back from the field, not taken from the setup, since shownText() or the field may
        // have altered the text. pageSetup() compares with this to see whether the user has edited
        // it.
        shownTemplates << templateEdits[k]->text();
    }
    blockChanges = false;
    // One call stands in for all the signals held back above.
    onChanged();
}

Json PageSetupEditor::pageSetup() const
{
    // Starts from the setup given to the constructor, so that members this editor doesn't show
    // pass through unchanged.
    Json setup = initial;
    Json& size = setup[doc::pageSetup::pageSize];
    size[doc::point::x] = widthBox->value();
    size[doc::point::y] = heightBox->value();
    Json& margin = setup[doc::pageSetup::pageMargin];
    for (auto it = margins.cbegin(); it != margins.cend(); ++it)
        margin[it.key().toStdString()] = it.value()->value();
    setup[doc::pageSetup::scoreSizeProportion] = proportionBox->value() / 100.0;
    // Keeps the bits above the nine known ones and sets these anew from the check boxes: 1025
    // leaves 1024, to which the loop adds.
    int elements = elementsOf(initial) & ~allElements;
    const QStringList& keys = headerFooterKeys();
    for (int k = 0; k < keys.size(); ++k) {
        if (showBoxes[k]->isChecked())
            elements |= 1 << k;
        const std::string key = keys[k].toStdString();
        const bool copyright = keys[k] == QLatin1String(doc::pageSetup::copyright);
        const bool untouched = templateEdits[k]->text() == shownTemplates.value(k) &&
                               (!copyright || copyrightSecondLine->text() == shownSecondLine);
        // An untouched template is copied from the loaded setup and not from its field, which may
        // show just part of a long text. Reading the field would cut the stored template without
        // any edit by the user.
        if (untouched && loaded.contains(key) && loaded.at(key).is_string()) {
            setup[key] = loaded.at(key);
            continue;
        }
        QString text = templateEdits[k]->text();
        // Joined with a line break even if the second line is empty; loadPageSetup() splits at the
        // same place.
        if (copyright)
            text += QLatin1Char('\n') + copyrightSecondLine->text();
        setup[key] = text.toStdString();
    }
    setElements(setup, elements);
    return setup;
}

bool PageSetupEditor::checkMargins()
{
    // The margins have to leave more than 15 mm of the width and more than 25 mm of the height. On
    // a page 50 mm wide, left and right margins of 34 in total pass (49 < 50), and 35 do not (50 <
    // 50).
    const bool fits = margins.value(QLatin1String(doc::padding::left))->value() +
                              margins.value(QLatin1String(doc::padding::right))->value() + 15 <
                          widthBox->value() &&
                      margins.value(QLatin1String(doc::padding::top))->value() +
                              margins.value(QLatin1String(doc::padding::bottom))->value() + 25 <
                          heightBox->value();
    message->setText(fits ? QString() : QStringLiteral("Margins leave too little room for the score."));
    return fits;
}

void PageSetupEditor::onChanged()
{
    if (blockChanges)
        return;
    const int width = widthBox->value();
    const int height = heightBox->value();
    {
        // The box follows the size here and must not act as a choice by the user, which would go
        // to onOrientation().
        const QSignalBlocker blocker(orientationBox);
        orientationBox->setCurrentIndex(height < width ? landscape : 0);
    }
    {
        // Unblocked, a newly matched format would go through onPageFormat() and setSize() back
        // into this method, and the callback would be told twice.
        const QSignalBlocker blocker(formatBox);
        int format = customFormat;
        // Compares the shorter and the longer side, so that 297 x 210 is found as A4 just like 210
        // x 297. Without a match the box shows "Custom".
        for (int i = 0; i < customFormat; ++i)
            if (paperFormats[i].width == std::min(width, height) &&
                paperFormats[i].height == std::max(width, height))
                format = i;
        formatBox->setCurrentIndex(format);
    }
    // While the margins do not fit, the callback is not called, so its receiver keeps the last
    // setup that did.
    if (checkMargins() && changeCallback)
        changeCallback(pageSetup());
}

void PageSetupEditor::setSize(int width, int height)
{
    // Both sides change as one step. Otherwise turning 210 x 297 would first report a page of 297
    // x 297.
    blockChanges = true;
    widthBox->setValue(width);
    heightBox->setValue(height);
    blockChanges = false;
    onChanged();
}

void PageSetupEditor::onPageFormat(int index)
{
    // "Custom" has no size of its own, so choosing it leaves the page as it is; a combo box gives
    // -1 when nothing is selected.
    if (blockChanges || index < 0 || index >= customFormat)
        return;
    const PaperFormat& format = paperFormats[index];
    // The table holds portrait sizes, so the sides are swapped to keep the chosen orientation: A4
    // becomes 297 x 210.
    if (orientationBox->currentIndex() == landscape)
        setSize(format.height, format.width);
    else
        setSize(format.width, format.height);
}

void PageSetupEditor::onOrientation(int index)
{
    if (blockChanges)
        return;
    const int width = widthBox->value();
    const int height = heightBox->value();
    // Swaps the sides only when they disagree with the choice. A square page stays the same when
    // swapped, so after "Landscape" onChanged() sets the box back to portrait.
    if ((index == landscape && height >= width) || (index != landscape && height < width))
        setSize(height, width);
}

void PageSetupEditor::saveDefault()
{
    // A setup whose margins do not fit is not stored as the default; checkMargins() has already
    // put the reason in the message label.
    if (!checkMargins())
        return;
    if (const zoza::FileWriteResult saved = savePageSetupDefaults(settingsFile, pageSetup()); !saved)
        QMessageBox::warning(this, QStringLiteral("Page Setup"),
                             QStringLiteral("Could not save default setup: ") + saved.reason,
                             QMessageBox::Ok);
}

void PageSetupEditor::applyDefault()
{
    // The stored defaults are laid over defaultBase, not over the current edits, so without a
    // saved default this loads defaultBase itself. The member initial stays as it was, and
    // pageSetup() still takes the members not shown here from it.
    loadPageSetup(loadPageSetupDefaults(settingsFile, defaultBase));
}
