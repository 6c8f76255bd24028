// The action factory: one QAction per action id, made from the command
// objects of ui.json, and the user's shortcut keys over the defaults.

#include "mainwindow.h"

#include "glyph_paths.h"
#include "score_page.h"
#include "settings_file.h"
#include "settings_paths.h"
#include "shortcut_keys.h"
#include "theme.h"

#include <QAction>
#include <QActionGroup>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSettings>

#include <stdexcept>

namespace {

// A missing key reads as empty text, so an object without "icon" or "label" is accepted; command()
// takes the empty icon name to mean no icon.
QString jsonText(const zoza::Json& object, const char* key)
{
    return QString::fromStdString(object.value(key, std::string()));
}

// Labels the program sets whatever ui.json says.
QString labelFor(const QString& id, const QString& label)
{
    // Keyed by action id and built once, on the first call. An id listed here ignores the label of
    // its command object, and the replacement is also what dispatchCommand later receives.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("Tools_LetRingSetup"), QStringLiteral("Let Ring Setup")},
        {QStringLiteral("Tools_PalmMuteSetup"), QStringLiteral("Palm Mute Setup")},
        {QStringLiteral("Tools_DynamicsSetup"), QStringLiteral("Dynamics Setup")},
        {QStringLiteral("Tools_AutomaticFingerPositioning"), QStringLiteral("Automatic Finger Positioning")},
        {QStringLiteral("Settings_Open"), QStringLiteral("Settings")},
        {QStringLiteral("Help_About"), QStringLiteral("About")},
        {QStringLiteral("Note_TransposeUpSemitone"), QStringLiteral("Up One Semitone")},
        {QStringLiteral("Note_TransposeDownSemitone"), QStringLiteral("Down One Semitone")},
        {QStringLiteral("BeatEffect_Downstroke"), QStringLiteral("Downstroke (Low to High)")},
        {QStringLiteral("BeatEffect_Upstroke"), QStringLiteral("Upstroke (High to Low)")},
        {QStringLiteral("WahWah_Off"), QStringLiteral("Display Wah Off")},
        {QStringLiteral("Note_Tie"), QStringLiteral("Tie Note")},
        {QStringLiteral("Beat_Link"), QStringLiteral("Tie Beat")},
    };
    // An id that is not in the table keeps the label passed in.
    return labels.value(id, label);
}

// The pick-stroke marks drawn from the notation font, 20 x 20.
QIcon pickStrokeIcon(const QString& family, bool up)
{
    // The up stroke is the font's "<" character and the down stroke its "|".
    QPainterPath path = zoza::glyphPath(family, up ? QStringLiteral("<") : QStringLiteral("|"), 40);
    QRectF box = path.boundingRect();
    const double side = std::max(box.width(), box.height());
    // Shrinks but does not enlarge: the longer side comes down to 16, which leaves a margin of 2
    // on both ends of the 20-pixel image. A 10 x 32 outline is scaled by 0.5 to 5 x 16, while an 8
    // x 12 one stays as it is.
    if (side > 16) {
        QTransform scale;
        scale.scale(16 / side, 16 / side);
        path = scale.map(path);
        // The box is measured again because the centring below needs the scaled outline.
        box = path.boundingRect();
    }
    // Moves the middle of the outline's box to (10, 10), the middle of the image, wherever the
    // font placed the glyph.
    path.translate(QPointF(10, 10) - box.center());
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, QColor(0, 87, 184));
    // Painting has to end before the image is turned into a pixmap.
    painter.end();
    return zoza::theme::flatIcon(QIcon(QPixmap::fromImage(image)), zoza::theme::neutralTone);
}

// Tells command() which actions can be checked but start unchecked. The exact ids are tried first,
// then the prefixes, then the rhythm rule. Ids that need a starting state or an action group have
// their own branches in command().
bool checkedUncheckable(const QString& id)
{
    static const QSet<QString> ids = {
        QStringLiteral("Transport_Loop"),
        QStringLiteral("Note_8va"),
        QStringLiteral("Note_8vb"),
        QStringLiteral("Note_15ma"),
        QStringLiteral("Note_15mb"),
        QStringLiteral("Note_Tie"),
        QStringLiteral("NoteEffect_HammerOnPullOff"),
        QStringLiteral("NoteEffect_PalmMute"),
        QStringLiteral("NoteEffect_Staccato"),
        QStringLiteral("NoteEffect_Vibrato"),
        QStringLiteral("BeatEffect_WideVibrato"),
        QStringLiteral("BeatEffect_FadeIn"),
        QStringLiteral("BeatEffect_PickStroke_Up"),
        QStringLiteral("BeatEffect_PickStroke_Down"),
        QStringLiteral("NoteEffect_Harmonic_Natural"),
        QStringLiteral("NoteEffect_LegatoSlide"),
        QStringLiteral("NoteEffect_ShiftSlide"),
        QStringLiteral("BeatEffect_Upstroke"),
        QStringLiteral("BeatEffect_Downstroke"),
        QStringLiteral("NoteEffect_Bend"),
        QStringLiteral("BeatEffect_TremoloBar"),
        QStringLiteral("NoteEffect_Trill"),
        QStringLiteral("NoteEffect_Harmonic_Artificial"),
        QStringLiteral("BeatEffect_Tapping"),
        QStringLiteral("BeatEffect_Slap"),
        QStringLiteral("BeatEffect_Pop"),
        QStringLiteral("NoteEffect_Accent"),
        QStringLiteral("NoteEffect_HeavyAccent"),
        QStringLiteral("NoteEffect_LetRing"),
        QStringLiteral("NoteEffect_GraceNote"),
        QStringLiteral("BarNotation_DoubleBar"),
        QStringLiteral("BarNotation_ForceBreakLine"),
        QStringLiteral("BarNotation_PreventBreakLine"),
        QStringLiteral("BarNotation_RepeatOpen"),
        QStringLiteral("BarNotation_RepeatClose"),
        QStringLiteral("BarNotation_AlternateEndings"),
        QStringLiteral("NoteEffect_DeadNote"),
        QStringLiteral("NoteEffect_GhostNote"),
        QStringLiteral("Rhythm_Tuplet_3"),
        QStringLiteral("View_Keyboard"),
        QStringLiteral("View_Fretboard"),
        QStringLiteral("View_DrumMachine"),
        // The nineteen musical directions.
        QStringLiteral("BarNotation_Coda"),
        QStringLiteral("BarNotation_DoubleCoda"),
        QStringLiteral("BarNotation_Segno"),
        QStringLiteral("BarNotation_SegnoSegno"),
        QStringLiteral("BarNotation_Fine"),
        QStringLiteral("BarNotation_DaCapo"),
        QStringLiteral("BarNotation_DaCapoAlCoda"),
        QStringLiteral("BarNotation_DaCapoAlDoubleCoda"),
        QStringLiteral("BarNotation_DaCapoAlFine"),
        QStringLiteral("BarNotation_DaSegno"),
        QStringLiteral("BarNotation_DaSegnoSegno"),
        QStringLiteral("BarNotation_DaSegnoAlCoda"),
        QStringLiteral("BarNotation_DaSegnoAlDoubleCoda"),
        QStringLiteral("BarNotation_DaSegnoSegnoAlCoda"),
        QStringLiteral("BarNotation_DaSegnoSegnoAlDoubleCoda"),
        QStringLiteral("BarNotation_DaSegnoAlFine"),
        QStringLiteral("BarNotation_DaSegnoSegnoAlFine"),
        QStringLiteral("BarNotation_DaCoda"),
        QStringLiteral("BarNotation_DaDoubleCoda"),
    };
    if (ids.contains(id))
        return true;
    // Whole families are matched by prefix, so a new id such as a further "Dynamic_" one becomes
    // checkable without an entry in the set.
    for (const char* prefix :
         {"Tempo_Coefficient", "WahWah_", "Fingering_", "Dynamic_", "NoteEffect_TremoloPicking_",
          "NoteEffect_SlideInto", "NoteEffect_SlideOut", "View_Toolbar_"}) {
        if (id.startsWith(QLatin1String(prefix)))
            return true;
    }
    // Rhythm ids are checkable except the tuplet ones. "Rhythm_Tuplet_3" is still checkable
    // because the set above has already accepted it; another "Rhythm_Tuplet_" id ends up false
    // here.
    return id.startsWith(QLatin1String("Rhythm_")) && !id.contains(QLatin1String("Tuplet_"));
}

} // namespace

// Looks the id up first and builds an action only when there is none. The steps after that depend
// on their order: fixed shortcuts replace the one from the object, and the default is recorded
// once they are all set.
QAction* MainWindow::command(const zoza::Json& object)
{
    const QString id = jsonText(object, "id");
    // The first object with an id decides; the label, icon and shortcut of later ones are not
    // read.
    if (QAction* existing = actions.value(id))
        return existing;
    const QString label = labelFor(id, jsonText(object, "label"));
    const QString icon = jsonText(object, "icon");
    // 0 stands for no shortcut, whether it is written out or the key is missing.
    const long long shortcut = object.value("shortcut", 0LL);

    // A command object without an icon gets none (not one that paints nothing).
    auto* action =
        new QAction(icon.isEmpty() ? QIcon() : zoza::theme::themedIcon(assetsPath() + icon), label, this);
    // The drawn mark replaces whatever icon the object named. Its font comes from the score page,
    // or is an empty family name while there is no page.
    if (id.startsWith(QLatin1String("BeatEffect_PickStroke_")))
        action->setIcon(pickStrokeIcon(scorePage ? scorePage->musicFontFamily : QString(),
                                       id.endsWith(QLatin1String("_Up"))));
    // On macOS these roles move the entries to the application menu.
    if (id == QLatin1String("Help_About"))
        action->setMenuRole(QAction::AboutRole);
    else if (id == QLatin1String("Settings_Open"))
        action->setMenuRole(QAction::PreferencesRole);
    else if (id == QLatin1String("File_Exit"))
        action->setMenuRole(QAction::QuitRole);
    // applyStoredShortcuts builds the settings key from this name, so it must stay equal to the
    // id.
    action->setObjectName(id);
    if (id == QLatin1String("NoteEffect_Bend"))
        action->setToolTip(QStringLiteral("Bend"));
    else if (id == QLatin1String("NoteEffect_GraceNote"))
        action->setToolTip(QStringLiteral("Grace Note"));
    else if (id == QLatin1String("Note_SoundDuration"))
        action->setToolTip(QStringLiteral("Note Sound Duration"));
    else
        action->setToolTip(QString(label).remove(QLatin1Char('&')));
    // Filed before the function returns, so the next object with this id finds it.
    actions.insert(id, action);
    if (shortcut != 0)
        action->setShortcut(decodeShortcut(shortcut));
    // The id and label are captured by value because the lambda outlives this call. The setChecked
    // calls below do not emit triggered, so setting a starting state runs no command.
    QObject::connect(action, &QAction::triggered, this, [this, id, label] { dispatchCommand(id, label); });

    // The first matching branch decides the checkable state; an id that matches none stays a plain
    // action.
    if (id == QLatin1String("Voice_Edit_1") || id == QLatin1String("Voice_GrayInactive")) {
        action->setCheckable(true);
        action->setChecked(true);
    } else if (id == QLatin1String("Voice_Edit_2") || id == QLatin1String("View_HideStandardNotation") ||
               id == QLatin1String("View_HideTab")) {
        action->setCheckable(true);
    } else if (id == QLatin1String("View_Multitrack")) {
        // Set after the object's own shortcut, so F3 wins over it.
        action->setShortcut(QKeySequence(Qt::Key_F3));
        action->setCheckable(true);
        // This and the two branches below copy a member's value once, so the member must hold its
        // setting before the action is made.
        action->setChecked(multitrack);
    } else if (id == QLatin1String("Transport_Metronome")) {
        action->setCheckable(true);
        action->setChecked(metronome);
    } else if (id == QLatin1String("Transport_CountDown")) {
        action->setCheckable(true);
        action->setChecked(countIn);
    } else if (checkedUncheckable(id)) {
        action->setCheckable(true);
    } else if (id.startsWith(QLatin1String("Settings_Appearance"))) {
        action->setCheckable(true);
        // The group must exist before an appearance command is read, as viewModeGroup must before
        // a view mode.
        appearanceGroup->addAction(action);
        // The entry whose id ends in "Light" starts checked, the others unchecked.
        action->setChecked(id.endsWith(QLatin1String("Light")));
    } else if (id == QLatin1String("View_PageMode") || id == QLatin1String("View_ContinuousPageMode") ||
               id == QLatin1String("View_VerticalScreenMode") ||
               id == QLatin1String("View_HorizontalScreenMode") || id == QLatin1String("View_PianoRoll")) {
        action->setCheckable(true);
        viewModeGroup->addAction(action);
    }
    if (id == QLatin1String("File_SaveAs"))
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // Must follow every setShortcut above, and is taken before the user's keys are applied, so it
    // keeps the program's default. For "File_SaveAs" it holds "Ctrl+Shift+S"; without a shortcut
    // it is empty.
    action->setProperty("DefaultShortcut", action->shortcut().toString(QKeySequence::PortableText));
    if (id == QLatin1String("Transport_Play")) {
        playAction = action;
    } else if (id == QLatin1String("Transport_Stop")) {
        stopAction = action;
        // Stop starts disabled, unlike Play.
        action->setEnabled(false);
    } else if (id == QLatin1String("File_Export_MIDI")) {
        exportMidiAction = action;
    }
    action->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only once its action belongs to a widget; adding it to the window makes the
    // key work even when no menu or toolbar shows the action.
    addAction(action);
    return action;
}

// Looks up without creating, so the command objects must have been read before. A missing id
// becomes an exception here instead of a null pointer at the caller.
QAction* MainWindow::requiredAction(const QString& id) const
{
    QAction* action = actions.value(id);
    if (!action)
        throw std::runtime_error("ui.json does not define the command " + id.toStdString());
    return action;
}

// Corrects the file first and then applies the keys, both within one writeSettings call, so the
// loop at the end already sees the corrected values.
void MainWindow::applyStoredShortcuts()
{
    // The defaults that older versions stored are put right in the file as the
    // shortcuts are read.
    (void)writeSettings(settingsPath, [this](IniSettings& settings) {
        // A missing key gives an empty sequence, which equals none of the old defaults compared
        // below.
        const auto keys = [&settings](const char* key) {
            return QKeySequence::fromString(settings.value(QLatin1String(key)).toString(),
                                            QKeySequence::PortableText);
        };
        // Defaults that older versions stored as the user's own.
        if (keys("Shortcuts/Bar_Delete") == QKeySequence(Qt::CTRL | Qt::Key_D))
            settings.remove(QStringLiteral("Shortcuts/Bar_Delete"));
        // Stored as empty text rather than removed: the loop below then clears the action's
        // shortcut, whereas removing the key, as for "Bar_Delete", brings back the default.
        if (keys("Shortcuts/Voice_MoveNoteToActive") == QKeySequence(Qt::CTRL | Qt::Key_M))
            settings.setValue(QStringLiteral("Shortcuts/Voice_MoveNoteToActive"), QString());
        if (settings.contains(QStringLiteral("Shortcuts/Tools_TransposeBars"))) {
            const QString transpose = settings.value(QStringLiteral("Shortcuts/Tools_Transpose")).toString();
            // A key the user already has for "Tools_Transpose" wins. Otherwise the old command's
            // key moves over: "Ctrl+Shift+T" is kept as it is, and an empty one becomes "Ctrl+T".
            if (transpose.isEmpty()) {
                const QString bars =
                    settings.value(QStringLiteral("Shortcuts/Tools_TransposeBars")).toString();
                settings.setValue(QStringLiteral("Shortcuts/Tools_Transpose"),
                                  bars.isEmpty() ? QStringLiteral("Ctrl+T") : bars);
            }
            // Removing the old key keeps this move from running again at the next start.
            settings.remove(QStringLiteral("Shortcuts/Tools_TransposeBars"));
        }
        // The test is whether the key exists, not whether it has text: stored empty text removes
        // the shortcut, and a missing key leaves the default. The "DefaultShortcut" property is
        // not touched.
        for (QAction* action : std::as_const(actions)) {
            const QString key = QStringLiteral("Shortcuts/") + action->objectName();
            if (settings.contains(key))
                action->setShortcut(
                    QKeySequence::fromString(settings.value(key).toString(), QKeySequence::PortableText));
        }
    });
}
