#pragma once

// The scales window: pick a root and a scale of the scale library, see it on
// twelve note buttons and a two-octave keyboard, and hear the scale, single
// notes and keys. Playing, stopping, detection and the reaction to a new
// choice are the owner's callbacks; any of them may be empty.

#include "zoza_json_fwd.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QListWidget;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace zoza::dialogs {

// The scale library's categories in the order the pickers show them.
const QStringList& scaleCategoryOrder();

// Two octaves of keys from middle C (MIDI 60 to 83) with the scale's degrees
// marked; a click on a key reports its pitch.
class ScaleKeyboard : public QWidget
{
public:
    explicit ScaleKeyboard(QWidget* parent = nullptr);
    ~ScaleKeyboard() override;

    int root = 0;             // 0..11
    std::vector<int> degrees; // pitch classes above the root
    std::function<void(int)> keyClickedCallback;

    // The key under a point (black keys first), or -1.
    int keyAt(const QPointF& point) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class Scales : public QDialog
{
public:
    // The track is not read; the dialog starts on (root C, scale 0).
    Scales(const zoza::Json& track, QWidget* parent);
    ~Scales() override;

    // Sets the choice without change signals; a negative index clears it.
    void selectScale(int root, int scaleIndex);
    void refresh();
    // Up the scale to the octave and back down, from root + 60.
    QList<int> selectedPitches() const;
    void done(int result) override;

    QListWidget* rootList = nullptr;
    QTreeWidget* scaleTree = nullptr;
    int scaleIndex = -1;
    ScaleKeyboard* keyboard = nullptr;
    std::array<QToolButton*, 12> degreeButtons{};
    QPushButton* listenButton = nullptr;
    std::function<void()> scaleChangedCallback;
    std::function<void()> detectCallback;
    std::function<void(QList<int>)> playCallback;
    std::function<void()> stopCallback;

private:
    void play(const QList<int>& pitches);
    void clearChoice();
};

} // namespace zoza::dialogs
