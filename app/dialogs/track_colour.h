#pragma once

// The small kit the track and instrument dialogs share: the colour box with
// eight named colours and a custom one, the swatch of a custom colour, the
// fixed size and small font of those dialogs, their fixed OK / Cancel box,
// and makers of option check boxes and labels at fixed positions.

#include <QColor>
#include <QIconEngine>
#include <QRect>
#include <QSize>
#include <QString>

#include <string>

class QCheckBox;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QWidget;

namespace zoza {

class AddTrackPropertiesDialog;

// A framed swatch of one colour; an invalid colour draws a "?" instead.
class CustomColorIconEngine : public QIconEngine
{
public:
    explicit CustomColorIconEngine(QColor colour) : colour(colour) {}
    ~CustomColorIconEngine() override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;

    QColor colour;
};

} // namespace zoza

// A colour box named `objectName` in `parent`: "Red", "Orange", "Yellow",
// "Green", "Cyan", "Blue", "Purple", "Pink" and "Custom", each item holding
// its QColor as Qt::UserRole data. `current` selects the named colour equal
// to it, else "Custom" holding it. Activating "Custom" asks for a colour
// ("Custom color"); cancelling goes back to the entry the user had settled on
// (the box's property "LastColorIndex").
QComboBox* makeColorCombo(QWidget* parent, const QColor& current, const QString& objectName);

// A fixed size, the "Tahoma" font at pixel size 11 and no context-help
// button in the title bar.
void setSmallDialogFont(QWidget* dialog, QSize size);

// An OK / Cancel box of 97 x 25 buttons at a fixed place; OK is the default
// and the two run the dialog's virtual accept() and reject().
QDialogButtonBox* addFixedOkCancelButtons(QDialog* dialog, const QRect& geometry, Qt::Orientation orientation);

// An option check box "TrackOption_<key>" kept in the dialog's options map
// under `key` (a later box of the same key replaces the earlier one there).
QCheckBox* addTrackOptionCheckBox(zoza::AddTrackPropertiesDialog* dialog, QWidget* parent, const QString& text,
                                  const std::string& key, const QRect& geometry, bool checked);

// A label at a fixed place.
void makeGeometryLabel(QWidget* parent, const QString& text, const QRect& geometry);
