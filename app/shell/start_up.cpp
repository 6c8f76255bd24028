#include "internal/start_up.h"

#include "atomic_file_write.h"
#include "crash_diagnostics.h"
#include "preferences.h"
#include "settings_paths.h"
#include "theme.h"
#include "update_checker.h"
#include "zoza_application.h"

#include <QAbstractSlider>
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

constexpr int capturePollMs = 50;
// The window has settled when two looks at it this far apart, at its layout
// and at its picture, are the same: longer than any delay the window waits
// before it lays out or shows something (the status bar names the chord a
// quarter of a second after the cursor stops), so that a capture does not
// depend on how fast the machine is.
constexpr int captureQuietMs = 400;
// A window that never settles (something in it keeps moving) is captured
// as it is after this long.
constexpr int captureSettleLimitMs = 10000;
constexpr int preferencesDelayMs = 150;
constexpr int updateCheckDelayMs = 500;

// Failures that end a run without a window to show them in.
void printError(const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Zoza Zororo"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.25"));
}

// Saves the picture of the window into the capture file and ends the event
// loop: 0 when the image was written, 2 (after saying why) when it was not.
void saveCapture(const QImage& picture, const QString& path)
{
    // Encoded in memory in the format the suffix names, then written in one
    // piece, so that a cut-short image never takes the place of an older one.
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, QFileInfo(path).suffix().toLower().toLatin1());
    QString error;
    if (!writer.write(picture))
        error = writer.errorString();
    else if (const zoza::FileWriteResult written = zoza::writeFileAtomically(path, encoded.data()); !written)
        error = written.reason;
    if (error.isEmpty()) {
        QCoreApplication::exit(0);
        return;
    }
    printError(QStringLiteral("Could not save the screenshot to \"%1\": %2").arg(path, error));
    QCoreApplication::exit(2);
}

// The window's layout as numbers: the place and size of every widget shown
// and the position and range of every slider and scroll bar shown, so that
// a splitter that moves or a view that scrolls changes it.
QList<int> layoutState(const QWidget* window)
{
    QList<int> state{window->width(), window->height()};
    for (const QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisible())
            continue;
        const QRect place = child->geometry();
        state << place.x() << place.y() << place.width() << place.height();
        if (const auto* slider = qobject_cast<const QAbstractSlider*>(child))
            state << slider->minimum() << slider->value() << slider->maximum();
    }
    return state;
}

// Calls `done` once the window has settled. Looked at every capturePollMs,
// every posted event (layouts, resizes, repaints, calls put off) handled
// first, the window is shown on the screen and has no layout work of its
// own waiting, and two looks captureQuietMs apart find its layout, and with
// `picture` its picture, the same; work waiting in between starts the wait
// afresh. `done` gets the last picture (none without `picture`).
void whenSettled(ShellWindow* shell, bool picture, const std::function<void(const QImage&)>& done)
{
    struct Look {
        QList<int> layout;
        QImage picture;
    };
    QWidget* window = shell->widget();
    auto* settle = new QTimer(window);
    settle->setTimerType(Qt::PreciseTimer);
    settle->setInterval(capturePollMs);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto last = std::make_shared<std::optional<Look>>();
    auto sinceLast = std::make_shared<QElapsedTimer>();
    const auto look = [=]() {
        QCoreApplication::sendPostedEvents();
        const QWindow* handle = window->windowHandle();
        const bool ready = handle && handle->isExposed() && !shell->layoutPending();
        const bool late = clock->elapsed() >= captureSettleLimitMs;
        if (!ready && !late) {
            last->reset();
            return;
        }
        if (*last && !late && sinceLast->elapsed() < captureQuietMs)
            return;
        Look now{layoutState(window), picture ? window->grab().toImage() : QImage()};
        const bool same = *last && (*last)->layout == now.layout && (*last)->picture == now.picture;
        if (!same && !late) {
            *last = std::move(now);
            sinceLast->start();
            return;
        }
        settle->stop();
        settle->deleteLater();
        done(now.picture);
    };
    QObject::connect(settle, &QTimer::timeout, window, look);
    settle->start();
    look();
}

// Capture mode: waits for a score that is ready, lets the window settle,
// selects the track and grabs the window once it has settled again. The
// track is chosen in the window's final layout: a view scrolled to the
// cursor while its panes were still to be sized would stay where that left
// it. `requestedScore` is the score zozaMain asked the window to open (empty
// when none); its failure to load ends the run with code 2.
void startCapture(ShellWindow* window, const StartOptions& options, const QString& requestedScore)
{
    QWidget* widget = window->widget();
    auto* poll = new QTimer(widget);
    poll->setInterval(capturePollMs);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, widget, [=]() {
        if (!window->hasScore() || window->isLoading()) {
            if (clock->elapsed() > captureTimeoutMs) {
                poll->stop();
                printError(QStringLiteral("Capture gave up: no score was ready after %1 seconds.")
                               .arg(captureTimeoutMs / 1000));
                QCoreApplication::exit(2);
            }
            return;
        }
        poll->stop();
        clock->invalidate();
        if (!requestedScore.isEmpty() && !window->loadError().isEmpty()) {
            printError(QStringLiteral("Could not open \"%1\": %2").arg(requestedScore, window->loadError()));
            QCoreApplication::exit(2);
            return;
        }
        const int track = trackIndex(options.track);
        const QString path = options.capturePath;
        whenSettled(window, false, [window, track, path](const QImage&) {
            window->selectTrack(track);
            whenSettled(window, true, [path](const QImage& picture) { saveCapture(picture, path); });
        });
    });
    poll->start();
}

void showPreviousCrash(QWidget* parent, const PreviousCrashReport& crash)
{
    const bool saved = !crash.reportPath.isEmpty();
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("Previous Zoza Zororo crash"),
        saved ? QStringLiteral("The previous session ended unexpectedly. A diagnostic report has been saved.")
              : QStringLiteral("The previous session ended unexpectedly. The diagnostic report could not "
                               "be saved; copy it from the details."),
        QMessageBox::NoButton, parent);
    QStringList details;
    if (saved)
        details << QStringLiteral("Report: ") + crash.reportPath;
    if (!crash.minidumpPath.isEmpty())
        details << QStringLiteral("Backtrace: ") + crash.minidumpPath;
    box.setInformativeText(details.join(QLatin1Char('\n')));
    box.setDetailedText(crash.reportText);
    QPushButton* copy = box.addButton(QStringLiteral("Copy Report"), QMessageBox::ActionRole);
    const QString folderFile = saved ? crash.reportPath : crash.minidumpPath;
    QPushButton* openFolder =
        folderFile.isEmpty() ? nullptr
                             : box.addButton(QStringLiteral("Open Report Folder"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Close);
    box.exec();
    if (box.clickedButton() == copy)
        QGuiApplication::clipboard()->setText(crash.reportText);
    else if (openFolder && box.clickedButton() == openFolder)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(folderFile).absolutePath()));
}

// After a crash the window does not reopen the last score by itself: the
// score may be what crashed the program. Ask instead.
void offerLastScore(ShellWindow* window, const QString& settingsPath, bool scoreRequested)
{
    if (scoreRequested || window->isLoading())
        return;
    Preferences preferences;
    try {
        preferences = Preferences::load(settingsPath);
    } catch (const std::exception&) {
        return;
    }
    if (!preferences.reopenLastFile || preferences.lastFile.isEmpty() ||
        !QFileInfo::exists(preferences.lastFile))
        return;
    const auto answer = QMessageBox::question(
        window->widget(), QStringLiteral("Reopen last score"),
        QStringLiteral(
            "The previous session ended unexpectedly while this score was open:\n%1\n\n"
            "Open it again? If the score caused the crash, opening it may crash the program again.")
            .arg(QDir::toNativeSeparators(preferences.lastFile)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        window->load(preferences.lastFile, true);
}

// --help and --version are answered before the application object exists,
// so that they work where no window system can be reached. Only these two
// are looked for here; every other option, and every error, is left to the
// parse of the running application, which sees the command line without the
// toolkit's own options. Single-dash words are taken whole, so that a
// toolkit option such as "-reverse" is not read as "-v".
std::optional<int> answerInformationOptions(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    addStartOptions(parser);
    parser.parse(arguments);
    const bool help = parser.isSet(QStringLiteral("help"));
    if (!help && !parser.isSet(QStringLiteral("version")))
        return std::nullopt;
    // A core application object only (the help text names the program),
    // unless the caller already made an application object.
    int localArgc = argc;
    std::optional<QCoreApplication> core;
    if (!QCoreApplication::instance())
        core.emplace(localArgc, argv);
    setApplicationIdentity();
    const QString text = help ? parser.helpText()
                              : QCoreApplication::applicationName() + QLatin1Char(' ') +
                                    QCoreApplication::applicationVersion() + QLatin1Char('\n');
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    return 0;
}

// Printed, and shown in a box but for a capture, which nobody waits on to
// close it.
void showFailure(const QString& title, const QString& text, bool capture)
{
    printError(title + QStringLiteral(": ") + text);
    if (capture)
        return;
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.exec();
}

void showStartupError(const QString& text, bool capture)
{
    showFailure(QStringLiteral("Startup error"), text, capture);
}

void showOutOfMemory(bool capture)
{
    showFailure(QStringLiteral("Out of memory"),
                QStringLiteral("Zoza Zororo ran out of memory and had to end: what it was doing could not be "
                               "finished."),
                capture);
}

} // namespace

void addStartOptions(QCommandLineParser& parser)
{
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("preferences"), QStringLiteral("Open Preferences on startup")});
    parser.addPositionalArgument(QStringLiteral("score"), QStringLiteral("Zororo Pro 3/4/5/6/7/8 score"),
                                 QString());
    parser.addOption({QStringLiteral("dark"), QStringLiteral("Use dark mode")});
    parser.addOption({QStringLiteral("capture"), QStringLiteral("Save a verification screenshot and exit"),
                      QStringLiteral("path")});
    parser.addOption({QStringLiteral("track"), QStringLiteral("Select zero-based track index"),
                      QStringLiteral("index"), QStringLiteral("0")});
}

StartOptions startOptions(const QCommandLineParser& parser)
{
    StartOptions options;
    options.preferences = parser.isSet(QStringLiteral("preferences"));
    options.dark = parser.isSet(QStringLiteral("dark"));
    options.capture = parser.isSet(QStringLiteral("capture"));
    options.capturePath = parser.value(QStringLiteral("capture"));
    options.track = parser.value(QStringLiteral("track"));
    options.scores = parser.positionalArguments();
    return options;
}

int trackIndex(const QString& text)
{
    bool ok = false;
    const int index = text.toInt(&ok, 10);
    return ok ? index : 0;
}

int runApplication(int argc, char** argv, const QString& assetsDir, const MainWindowFactory& factory)
{
    if (const std::optional<int> code = answerInformationOptions(argc, argv))
        return *code;

    // The assets folder is the toolkit's only library and plug-in path; this
    // must happen before the application object exists.
    QCoreApplication::setLibraryPaths({assetsDir});
    ::setenv("QT_QPA_PLATFORM_PLUGIN_PATH", assetsDir.toUtf8().constData(), 1);
    setAssetsFolder(assetsDir);

    int localArgc = argc;
    ZozaApplication app(localArgc, argv);
    setApplicationIdentity();
    QApplication::setApplicationDisplayName(QStringLiteral("Zoza Zororo"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    zoza::theme::installFontStandIns();

    installCrashHandlers();
    // A write past the file-size limit fails with EFBIG, like a write to a
    // full disk, and is reported as such; the signal the system sends with
    // it would otherwise end the program with the user's unsaved edits.
    ::signal(SIGXFSZ, SIG_IGN);
    const PreviousCrashReport crash = reportPreviousCrash();

    QCommandLineParser parser;
    addStartOptions(parser);
    parser.process(app);
    const StartOptions options = startOptions(parser);

    std::unique_ptr<ShellWindow> window;
    try {
        const QString settingsPath = settingsFilePath();
        const QString settingsRefused = setAsideOversizedSettings(settingsPath);
        if (!settingsRefused.isEmpty())
            printError(settingsRefused);

        const bool crashed = !crash.reportText.isEmpty();
        window = factory(MainWindowStart{settingsPath, crashed});
        if (!window)
            throw std::runtime_error("The main window could not be created.");
        ShellWindow* const shell = window.get();
        QWidget* const widget = shell->widget();

        // Decided here, before any load starts, for the question after the crash box.
        const bool scoreRequested = !options.scores.isEmpty() || !app.pendingOpenPaths.isEmpty();
        if (crashed && !options.capture) {
            QTimer::singleShot(0, widget, [shell, widget, crash, settingsPath, scoreRequested]() {
                showPreviousCrash(widget, crash);
                offerLastScore(shell, settingsPath, scoreRequested);
            });
        }

        app.fileOpenHandler = [shell](const QString& path) { shell->load(path, true); };

        widget->show();
        if (!settingsRefused.isEmpty() && !options.capture)
            QTimer::singleShot(0, widget, [widget, settingsRefused] {
                QMessageBox::warning(widget, QStringLiteral("Settings"), settingsRefused);
            });
        if (options.dark)
            shell->applyAppearance(true);

        QString requestedScore;
        if (!options.scores.isEmpty())
            requestedScore = options.scores.first();
        else if (!app.pendingOpenPaths.isEmpty())
            requestedScore = app.pendingOpenPaths.last();
        app.pendingOpenPaths.clear();

        // The capture poll exists before the load starts, so that a window
        // that reports a refused file from inside load() is already watched.
        // In capture mode the load itself starts inside the event loop: a
        // refusal box runs a loop of its own, and the capture's exit must end
        // the main loop as well, not only the box's.
        if (options.capture)
            startCapture(shell, options, requestedScore);
        if (!requestedScore.isEmpty()) {
            if (options.capture)
                QTimer::singleShot(0, widget, [shell, requestedScore] { shell->load(requestedScore, true); });
            else
                shell->load(requestedScore, true);
        }

        // The update check: on request from the window, and once shortly
        // after start unless switched off (never for --capture or
        // --preferences). It runs in the background; offline it fails silently.
        auto* checker = new UpdateChecker(settingsPath, widget);
        checker->checkUpdatesChanged = [shell](bool checkUpdates) {
            shell->checkUpdatesChanged(checkUpdates);
        };
        shell->setUpdateCheck([checker, widget](bool manual) {
            QWidget* modal = QApplication::activeModalWidget();
            checker->check(manual, modal ? modal : widget);
        });
        const bool checkUpdates = QSettings(settingsPath, QSettings::IniFormat)
                                      .value(QStringLiteral("Startup/CheckUpdates"), true)
                                      .toBool();
        if (checkUpdates && !options.capture && !options.preferences)
            QTimer::singleShot(updateCheckDelayMs, widget,
                               [checker, widget] { checker->check(false, widget); });

        if (options.preferences) {
            QTimer::singleShot(preferencesDelayMs, widget, [widget]() {
                if (auto* action = widget->findChild<QAction*>(QStringLiteral("Settings_Open")))
                    action->trigger();
            });
        }

        const int code = app.exec();
        app.fileOpenHandler = nullptr;
        window.reset();
        if (app.ranOutOfMemory()) {
            showOutOfMemory(options.capture);
            return 1;
        }
        return code;
    } catch (const std::bad_alloc&) {
        app.fileOpenHandler = nullptr;
        window.reset();
        showOutOfMemory(options.capture);
        return 1;
    } catch (const std::exception& error) {
        app.fileOpenHandler = nullptr;
        window.reset();
        showStartupError(QString::fromUtf8(error.what()), options.capture);
        return 1;
    }
}
