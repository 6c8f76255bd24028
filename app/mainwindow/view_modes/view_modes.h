#pragma once

// View modes and appearance: the five layouts (page, parchment, vertical and
// horizontal screen, piano roll), the multitrack view, the light and dark
// palettes over the window and its panes, the "Show ..."/"Hide ..." texts of
// the two hide-staff actions, the track label gutter's refresh, the fitting
// of the screen layouts to the viewport once a resize settles, and following
// the system's colour scheme. Registers the view commands: "View_Multitrack",
// the layouts (with "View_PianoRoll"), the hide-staff switches and the
// "Settings_Appearance..." and "Settings_Interface..." choices.

#include "command_registry.h"
#include "preferences.h"
#include "score_session.h"

#include <QHash>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PatchLibrary;
class QAction;
class QComboBox;
class QMainWindow;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QTableWidget;
class QToolBar;
class ScorePage;

namespace zoza::window {

class ViewModes {
  public:
    struct Context {
        ScoreSession& session;
        // Layout, appearance, zoom, staves, colours, icons, device; the view
        // commands change the layout, the hidden staves, the appearance and
        // the icon size.
        Preferences& preferences;
        const QString& settingsPath; // "View/Multitrack", "View/HideStandardNotation", "View/HideTab"
        // Made anew by each applyViewMode (the settings' patch names).
        std::shared_ptr<PatchLibrary>& patchLibrary;
        // Its palette and style sheet, its status bar, its focus proxy.
        QMainWindow& window;
        const QString& baseStyleSheet; // the window's style sheet template
        ScorePage& scoreView;
        QScrollArea& scrollArea;
        // The lower pane's tables, made before this component.
        QTableWidget* mixer;
        QTableWidget* overview;
        // Made after this component (the interface description and the rest
        // of construction); null until then.
        QStackedWidget* const& editorViews; // "EditorViews": the score, the piano roll
        QComboBox* const& zoomSelector;     // "ScoreZoom"
        QComboBox* const& outputDevices;    // the MIDI output devices
        const QHash<QString, QAction*>& actions;
        const QHash<QString, QToolBar*>& toolbars;
        // The multitrack view is on (the window's; other components follow it).
        bool& multitrack;
        // The multitrack horizontal layout's track names, null while none;
        // and the fitting of its width to the zoom.
        std::function<QWidget*()> trackLabelGutter;
        std::function<void()> fitTrackLabelGutterWidth;
        // The splitter between the score and the lower pane, null while none.
        std::function<QSplitter*()> splitter;
        std::function<void()> openMidiInput;
        std::function<bool()> hasPianoRoll;
        std::function<void(bool layoutChanged)> applyPianoRollView;
        std::function<void(const QPalette& scrollBars)> applyPianoRollPalette;
        std::function<void()> restoreEditorFocus;
        std::function<void()> updateStatusBar;
        std::function<void()> updateToolButtonPadding;
        std::function<void()> fitToolButtonWidths;
        std::function<void()> applyInterfaceSize;
        std::function<void()> updateTrackNumberColumn;
        std::function<void(qint64 tick)> updateInstrumentColumn;
        std::function<int(const QString& deviceName)> outputDeviceId;
        std::function<void(int device)> openPreviewOutput;
        std::function<bool()> playbackRunning;
        std::function<qint64()> playbackScoreTick;
        std::function<void()> refollowPlayhead;
        std::function<void(bool ensureVisible)> followCursor;
        std::function<void()> scrollToTrackRow;
        // For the view commands: the checked state of an action, the message
        // for a command that cannot be carried out, centring on the cursor and
        // storing the preferences.
        std::function<bool(const QString& id)> isActionChecked;
        std::function<void(const QString& label)> reportNotImplemented;
        std::function<void()> centerOnCursor;
        std::function<void()> savePreferences;
    };

    explicit ViewModes(Context context);

    // The view commands at their steps.
    void registerCommands(CommandRegistry& registry);

    // Applies every view-related preference to the score view, the toolbars,
    // the output device list and the panes; ends with applyingViewPreferences
    // cleared.
    void applyViewMode();
    // The light or dark palette over the window and its panes.
    void applyAppearance(bool dark);
    // The multitrack view on or off; refresh lays the score out again.
    void setMultitrack(bool on, bool refresh);
    void updateTrackLabelGutter();
    // "Show ..." or "Hide ..." texts and checks of the two hide actions.
    void updateNotationToggleTexts();
    // Fits the vertical and horizontal layouts to the viewport after a resize.
    void onViewportSettled();
    void onColorSchemeChanged();

    // The view commands.
    void switchViewLayout(const QString& id);
    void switchHiddenStaff(const QString& id);
    void switchAppearance(const QString& id);
    void switchInterfaceSize(const QString& id);

    // True from construction until the first applyViewMode ends, and while
    // one runs: layout, multitrack and output-device changes made meanwhile
    // are not stored as user choices.
    bool applyingViewPreferences() const { return applyingPreferences; }
    bool darkAppearance() const { return isDark; }
    // Started by every resize of the viewport; fits the screen layouts 35 ms
    // after the last one.
    QTimer& viewportSettleTimer() { return settleTimer; }

  private:
    // Whether the palettes spread over the window by the last
    // applyAppearance still stand: made from the same palette and style
    // sheet, over the same widgets, the window's style sheet and the
    // application's as it left them.
    bool appearanceStands(const QPalette& palette) const;
    void rememberAppearance(const QPalette& palette);

    Context context;
    bool applyingPreferences = true;
    bool isDark = false;
    QTimer settleTimer;
    // What the last applyAppearance spread its palettes from and over.
    struct SpreadAppearance {
        QPalette palette;
        QString baseStyleSheet;
        QString applicationStyleSheet;
        std::vector<QPointer<QWidget>> widgets;
    };
    std::optional<SpreadAppearance> spread;
};

} // namespace zoza::window
