/*
 * Shows a scale as a root list, a category tree, a row of degree buttons and a two-octave
 * keyboard, and asks its owner to play notes through callbacks. The choice is the root list's
 * current row plus `scaleIndex`, an index into the scale library, with -1 for none. Widget
 * signals, selectScale() and clearChoice() change that choice and then call refresh(), which
 * brings the buttons, the keyboard and the listen button in line with it. The callbacks may stay
 * unset; each call tests for that first.
 */
#include "scales_dialog.h"

#include "music_libraries.h"
#include "settings_paths.h"
#include "theme.h"

#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace zoza::dialogs {

namespace {

// Keys are numbered from 0 at this pitch. It must stay a multiple of 12, because isBlackKey() and
// the painted degrees take key 0 as note 0 of the octave.
constexpr int firstKeyPitch = 60;
constexpr int keyCount = 24;
// The white keys among the 24; it has to change together with keyCount, or the keys no longer fill
// the width.
constexpr int whiteKeyCount = 14;

bool isBlackKey(int key)
{
    switch (key % 12) {
    case 1: case 3: case 6: case 8: case 10:
        return true;
    default:
        return false;
    }
}

QRectF keyRect(int key, double width, double height)
{
    int whites = 0;
    // Counts the white keys to the left of this one. Key 4 has two (0 and 2), so it starts at 2w.
    for (int k = 0; k < key; ++k)
        whites += isBlackKey(k) ? 0 : 1;
    const double w = width / whiteKeyCount;
    // A black key is centered on the border between two white ones: key 1 has one white key before
    // it and spans 0.69w to 1.31w.
    if (isBlackKey(key))
        return {whites * w - 0.31 * w, 0, 0.62 * w, 0.61 * height};
    return {whites * w, 0, w, height};
}

QIcon folderIcon(const QWidget* widget, bool open)
{
    return zoza::theme::flatIcon(widget->style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon),
                                 0);
}

} // namespace

const QStringList& scaleCategoryOrder()
{
    // The texts must equal the library's category strings exactly; a scale whose category is not
    // listed here gets no entry in the tree.
    static const QStringList order = {"Major & Minor",    "Major Modes", "Minor Modes",      "Arpeggios",
                                      "Pentatonic Modes", "Blues",       "Symmetric Scales", "Exotic Scales"};
    return order;
}

ScaleKeyboard::ScaleKeyboard(QWidget* parent) : QWidget(parent) {}

ScaleKeyboard::~ScaleKeyboard() = default;

int ScaleKeyboard::keyAt(const QPointF& point) const
{
    // Black keys are tested first because they overlap the white ones and are painted on top. A
    // point outside the keys gives -1.
    for (bool black : {true, false})
        for (int k = 0; k < keyCount; ++k)
            if (isBlackKey(k) == black && keyRect(k, width(), height()).contains(point))
                return k;
    return -1;
}

void ScaleKeyboard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int key = keyAt(event->position());
    // Reports pitches from 60 to 83, independent of the scale shown.
    if (key >= 0 && keyClickedCallback)
        keyClickedCallback(firstKeyPitch + key);
}

void ScaleKeyboard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Window));
    painter.setPen(Qt::black);
    // White keys go first so that the black ones cover them, the reverse of the order in keyAt().
    for (bool black : {false, true}) {
        for (int k = 0; k < keyCount; ++k) {
            if (isBlackKey(k) != black)
                continue;
            const QRectF key = keyRect(k, width(), height());
            QLinearGradient gradient(key.topLeft(), key.bottomLeft());
            if (black) {
                gradient.setColorAt(0, QColor(55, 55, 55));
                gradient.setColorAt(0.4, QColor(12, 12, 12));
                gradient.setColorAt(1, QColor(65, 65, 65));
            } else {
                gradient.setColorAt(0, QColor(230, 230, 228));
                gradient.setColorAt(0.4, Qt::white);
                gradient.setColorAt(1, QColor(226, 226, 224));
            }
            painter.setBrush(gradient);
            // Set again for each key, since the scale marker below leaves a red pen behind.
            painter.setPen(Qt::black);
            painter.drawRect(QRectF(key.x() + 0.5, 0.5, key.width() - 1, key.height() - 1));

            // Distance from the root within an octave. Adding 180, a multiple of 12, keeps the
            // left side of % from going negative: key 0 with root 9 gives 171 % 12 = 3.
            const int degree = (k - root + 180) % 12;
            if (std::find(degrees.begin(), degrees.end(), degree) == degrees.end())
                continue;
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(QColor(220, 0, 0), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            // The root is a filled dot, the other scale notes are outlines.
            painter.setBrush(degree == 0 ? QBrush(QColor(235, 0, 0)) : QBrush(Qt::NoBrush));
            painter.drawEllipse(QPointF(key.x() + key.width() / 2, key.height() - 7), 2.5, 2.5);
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
    }
}

Scales::Scales(const zoza::Json&, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ScalesDialog"));
    setWindowTitle(QStringLiteral("Scales"));
    // The widgets are placed by fixed coordinates without a layout, so the window size and the
    // geometries below depend on each other.
    setFixedSize(343, 269);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    rootList = new QListWidget(this);
    rootList->setObjectName(QStringLiteral("ScaleRoot"));
    rootList->setGeometry(7, 8, 26, 160);
    rootList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rootList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row number is the root as a semitone offset, so the order of the names matters.
    for (const QString& name : zoza::noteNames()) {
        auto* item = new QListWidgetItem(name, rootList);
        item->setData(Qt::SizeHintRole, QSize(0, 13));
    }

    scaleTree = new QTreeWidget(this);
    scaleTree->setObjectName(QStringLiteral("ScaleType"));
    scaleTree->setGeometry(35, 8, 301, 134);
    scaleTree->setHeaderHidden(true);
    scaleTree->setIndentation(16);
    scaleTree->setUniformRowHeights(true);
    scaleTree->setAnimated(false);
    scaleTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const auto& library = zoza::scaleLibrary();
    for (const QString& category : scaleCategoryOrder()) {
        auto* parentItem = new QTreeWidgetItem(scaleTree, {category});
        // Categories carry no Qt::UserRole data, while scales store their library index there. The
        // handlers tell the two apart by that.
        parentItem->setFlags(parentItem->flags() & ~Qt::ItemIsSelectable);
        parentItem->setIcon(0, folderIcon(this, false));
        for (std::size_t i = 0; i < library.size(); ++i) {
            if (library[i].category != category)
                continue;
            auto* item = new QTreeWidgetItem(parentItem, {library[i].name});
            item->setData(0, Qt::UserRole, int(i));
        }
    }

    for (int n = 0; n < 12; ++n) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("ScaleDegree_%1").arg(n + 1));
        button->setGeometry(36 + 23 * n, 145, 23, 22);
        button->setAutoRaise(true);
        // The pitch is read from the button's property at click time, so refresh() can assign new
        // notes without reconnecting.
        connect(button, &QToolButton::clicked, this,
                [this, button] { play({button->property("MidiNote").toInt()}); });
        degreeButtons[std::size_t(n)] = button;
    }

    keyboard = new ScaleKeyboard(this);
    keyboard->setObjectName(QStringLiteral("ScaleKeyboard"));
    keyboard->setGeometry(8, 177, 327, 49);
    keyboard->setCursor(Qt::PointingHandCursor);
    keyboard->keyClickedCallback = [this](int pitch) { play({pitch}); };

    listenButton = zoza::theme::listenButton(this);
    listenButton->setObjectName(QStringLiteral("ScaleListen"));
    listenButton->setGeometry(8, 236, 75, 25);
    listenButton->setIcon(zoza::theme::themedIcon(assetsPath() + QStringLiteral("icons/listen.png")));
    listenButton->setToolTip(QStringLiteral("Listen"));
    listenButton->setCheckable(true);

    auto* detect = new QPushButton(QStringLiteral("Detect"), this);
    detect->setObjectName(QStringLiteral("ScaleDetect"));
    detect->setGeometry(87, 236, 87, 25);
    detect->setIcon(zoza::theme::themedIcon(assetsPath() + QStringLiteral("icons/Tools_IntelligentScaleDetection.png")));
    detect->setIconSize(QSize(18, 18));
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("ScaleClear"));
    clear->setGeometry(178, 236, 60, 25);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("ScaleClose"));
    close->setGeometry(242, 236, 94, 25);

    // Without a current tree item a new root only stays in the list; it takes effect when a scale
    // is picked.
    connect(rootList, &QListWidget::currentRowChanged, this, [this] {
        if (scaleTree->currentItem())
            refresh();
    });
    connect(scaleTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // Moving to a category, or to no item, keeps the previous scaleIndex and leaves the
        // display as it is.
        if (!current || !current->data(0, Qt::UserRole).isValid())
            return;
        scaleIndex = current->data(0, Qt::UserRole).toInt();
        refresh();
    });
    connect(scaleTree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { item->setIcon(0, folderIcon(this, true)); });
    connect(scaleTree, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { item->setIcon(0, folderIcon(this, false)); });
    // Uses toggled rather than clicked so that refresh() also stops the playback when it unchecks
    // the button from code.
    connect(listenButton, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            play(selectedPitches());
        else if (stopCallback)
            stopCallback();
    });
    connect(detect, &QPushButton::clicked, this, [this] {
        if (detectCallback)
            detectCallback();
    });
    connect(clear, &QPushButton::clicked, this, [this] { clearChoice(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Starts with the first root and the first library entry. The owner cannot have set its
    // callbacks yet, so it gets no scaleChangedCallback for this initial choice.
    selectScale(0, 0);
}

Scales::~Scales() = default;

void Scales::play(const QList<int>& pitches)
{
    if (playCallback)
        playCallback(pitches);
}

void Scales::clearChoice()
{
    {
        // With signals blocked, resetting the two widgets does not call refresh() halfway through;
        // it runs once, after all three parts of the choice are cleared.
        const QSignalBlocker blockRoots(rootList);
        const QSignalBlocker blockTree(scaleTree);
        rootList->setCurrentRow(-1);
        scaleTree->setCurrentItem(nullptr);
        scaleIndex = -1;
    }
    refresh();
}

void Scales::selectScale(int root, int index)
{
    // A negative index means no scale and clears the root as well.
    if (index < 0) {
        clearChoice();
        return;
    }
    {
        // Blocked for the same reason as in clearChoice(): the root and the scale change together
        // and lead to a single refresh().
        const QSignalBlocker blockRoots(rootList);
        const QSignalBlocker blockTree(scaleTree);
        rootList->setCurrentRow(std::clamp(root, 0, 11));
        const int size = int(zoza::scaleLibrary().size());
        // An index past the end selects the last scale. With an empty library this yields -1,
        // which refresh() treats as no choice.
        scaleIndex = std::min(index, size - 1);
        for (QTreeWidgetItemIterator it(scaleTree); *it; ++it) {
            const QVariant data = (*it)->data(0, Qt::UserRole);
            // The validity test matters because a category's missing data would convert to 0 and
            // match the first scale.
            if (data.isValid() && data.toInt() == scaleIndex) {
                scaleTree->setCurrentItem(*it);
                if ((*it)->parent())
                    (*it)->parent()->setExpanded(true);
                scaleTree->scrollToItem(*it, QAbstractItemView::EnsureVisible);
                break;
            }
        }
    }
    refresh();
}

// Pushes the current choice into the dependent widgets and notifies the owner. selectScale() and
// clearChoice() both end here, so a scaleChangedCallback that calls either one unconditionally
// would recurse without end.
void Scales::refresh()
{
    const auto& library = zoza::scaleLibrary();
    if (scaleIndex < 0 || std::size_t(scaleIndex) >= library.size()) {
        for (QToolButton* button : degreeButtons)
            button->hide();
        keyboard->root = 0;
        keyboard->degrees.clear();
        keyboard->update();
        // Unchecking fires the toggled handler, which stops the playback of the scale that is no
        // longer chosen.
        if (listenButton->isChecked())
            listenButton->setChecked(false);
        listenButton->setEnabled(false);
        if (scaleChangedCallback)
            scaleChangedCallback();
        return;
    }
    listenButton->setEnabled(true);
    const zoza::ScaleDefinition& scale = library.at(std::size_t(scaleIndex));
    // No current row (-1) counts as root 0.
    const int root = std::max(rootList->currentRow(), 0);
    const QStringList names = zoza::noteNames();
    for (std::size_t n = 0; n < degreeButtons.size(); ++n) {
        QToolButton* button = degreeButtons[n];
        // A scale with seven degrees shows the first seven buttons and hides the rest.
        const bool visible = n < scale.degrees.size();
        button->setVisible(visible);
        if (!visible)
            continue;
        // As 60 is a multiple of 12, pitch % 12 is the note's place in the name list: degree 7 on
        // root 9 gives pitch 76 and name 4.
        const int pitch = scale.degrees[n] + root + 60;
        button->setText(names.at(pitch % 12));
        button->setProperty("MidiNote", pitch);
        button->setToolTip(QStringLiteral("Listen: %1").arg(button->text()));
    }
    keyboard->root = root;
    keyboard->degrees = scale.degrees;
    keyboard->update();
    if (scaleChangedCallback)
        scaleChangedCallback();
    // While listening is on, each change restarts playback with the new scale, after the owner has
    // been told of the change.
    if (listenButton->isChecked())
        play(selectedPitches());
}

// Builds the scale upward, then the octave of the root, then the same degrees downward. Degrees 0,
// 4, 7 on root 2 give 62, 66, 69, 74, 69, 66, 62. Without a valid scale the list is empty.
QList<int> Scales::selectedPitches() const
{
    const auto& library = zoza::scaleLibrary();
    if (scaleIndex < 0 || std::size_t(scaleIndex) >= library.size())
        return {};
    const int base = 60 + std::max(rootList->currentRow(), 0);
    const std::vector<int>& degrees = library.at(std::size_t(scaleIndex)).degrees;
    QList<int> pitches;
    for (int degree : degrees)
        pitches << degree + base;
    pitches << base + 12;
    for (auto it = degrees.rbegin(); it != degrees.rend(); ++it)
        pitches << *it + base;
    return pitches;
}

// QDialog's accept() and reject() both end in done(), so playback stops whichever way the dialog
// is closed. This includes single notes started from the keys or degree buttons, which the listen
// button does not track.
void Scales::done(int result)
{
    if (stopCallback)
        stopCallback();
    QDialog::done(result);
}

} // namespace zoza::dialogs
