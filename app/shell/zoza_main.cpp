// The entry of the application library. For now it prepares the toolkit for
// the private plug-in folder, creates the application object and answers the
// command line; the main window comes with the application shell.

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QString>

#include <cstdlib>

#define ZOZA_APP_EXPORT extern "C" __attribute__((visibility("default")))

ZOZA_APP_EXPORT int zozaMain(int argc, char** argv, const wchar_t* assetsDir)
{
    // The assets folder is the toolkit's only library and plug-in path; this
    // must happen before the application object exists.
    const QString assets = QString::fromWCharArray(assetsDir);
    QCoreApplication::setLibraryPaths({assets});
    ::setenv("QT_QPA_PLATFORM_PLUGIN_PATH", assets.toUtf8().constData(), 1);

    int localArgc = argc;
    QApplication app(localArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Zoza Zororo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zoza Zororo"));
    QApplication::setApplicationVersion(QStringLiteral("1.4.25"));
    QApplication::setStyle(QStringLiteral("Fusion"));

    QCommandLineParser parser;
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
    parser.process(app);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zoza Zororo"));
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
