// Printing and page export: the PDF as a reader sees it (rasterised pages
// with staff lines and the title, embedded fonts, no images), the PNG pages,
// a failed export, the printer's page range and the proposed export file
// name.

#include "window_fixture.h"

#include "dialog_commands.h"
#include "print_export.h"

#include "dialogs/file_dialog_answer.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "document_access.h"

#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

#include <cerrno>
#include <memory>

namespace doc = zoza::doc;

namespace {

class Printing : public WindowTest, public ::testing::Test {
  protected:
    // A window showing a one-track piece of `bars` bars.
    std::unique_ptr<MainWindow> windowWith(int bars)
    {
        auto window = makeWindow();
        zoza::Json document = pieceDocument(bars, 1);
        document[doc::document::song][doc::song::title] = "Moonlit Etude";
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
        return window;
    }

    int pageCount(MainWindow& window)
    {
        const std::unique_ptr<ScorePage> page(window.printExport->createOffscreenPage(0, true));
        return int(page->pages.size());
    }

    // Runs a poppler tool; its standard output.
    static QString run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return QStringLiteral("failed: ") + QString::fromUtf8(process.readAllStandardError());
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    static int pdfPages(const QString& path)
    {
        const QString info = run(QStringLiteral("pdfinfo"), {path});
        for (const QString& line : info.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Pages:")))
                return line.mid(6).trimmed().toInt();
        return -1;
    }
};

// Rows holding a dark horizontal run of at least half the page's width.
int staffLineRows(const QImage& image)
{
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        int longest = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = qGray(image.pixel(x, y)) < 200 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest >= image.width() / 2)
            ++rows;
    }
    return rows;
}

// Dark pixels in a band of the page (fractions of its height), in the middle
// half of its width.
int inkIn(const QImage& image, double top, double bottom)
{
    int ink = 0;
    for (int y = int(top * image.height()); y < int(bottom * image.height()); ++y)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++ink;
    return ink;
}

TEST_F(Printing, PdfPagesShowStaffLinesAndTheTitleInVectorsWithEmbeddedFonts)
{
    auto window = windowWith(40);
    const int pages = pageCount(*window);
    ASSERT_GE(pages, 2);
    const QString pdf = home.filePath(QStringLiteral("etude.pdf"));
    window->printExport->exportPdf(0, pdf);
    EXPECT_EQ(pdfPages(pdf), pages);

    ASSERT_FALSE(run(QStringLiteral("pdftoppm"), {"-r", "60", "-png", pdf, home.filePath("page")})
                     .startsWith(QLatin1String("failed")));
    const QImage first(home.filePath(
        QStringLiteral("page-%1.png").arg(1, QString::number(pages).size(), 10, QLatin1Char('0'))));
    ASSERT_FALSE(first.isNull());
    // A6-string tablature staff and a five-line staff per system, several systems.
    EXPECT_GE(staffLineRows(first), 22);
    // The title stands in the header; the band above it stays blank paper.
    EXPECT_GT(inkIn(first, 0.02, 0.12), 30);
    EXPECT_EQ(inkIn(first, 0.0, 0.01), 0);
    const QImage second(home.filePath(
        QStringLiteral("page-%1.png").arg(2, QString::number(pages).size(), 10, QLatin1Char('0'))));
    EXPECT_GE(staffLineRows(second), 11);

    // Text is kept as text with its fonts inside the file; nothing is a bitmap.
    const QStringList fonts =
        run(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(fonts.size(), 3) << fonts.join('\n').toStdString();
    for (const QString& font : fonts.mid(2))
        EXPECT_TRUE(font.simplified().contains(QLatin1String(" yes "))) << font.toStdString();
    const QStringList images =
        run(QStringLiteral("pdfimages"), {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(images.size(), 2) << images.join('\n').toStdString(); // the two heading lines only
}

// Where the lowest long horizontal line of a page ends, as a share of the
// page's width: the last staff line of the last system.
double lastLineEnd(const QImage& page)
{
    for (int y = page.height() - 3; y >= 2; --y) {
        int run = 0;
        int longest = 0;
        int end = 0;
        for (int x = 2; x < page.width() - 2; ++x) {
            run = qGray(page.pixel(x, y)) < 235 ? run + 1 : 0;
            if (run > longest) {
                longest = run;
                end = x + 1;
            }
        }
        if (longest > page.width() / 3)
            return double(end) / page.width();
    }
    return -1;
}

// The last line of music, shorter than the others, has its staff lines run
// on past its final bar line to the width of the other systems alike in the
// window and in the PDF.
TEST_F(Printing, TheLastLineEndsAlikeOnScreenAndInThePdf)
{
    auto window = windowWith(19);
    window->show();
    QApplication::processEvents();
    ScorePage* view = window->scorePage;
    ASSERT_EQ(view->pages.size(), 1u);
    const QRectF page = view->pages.front();
    QImage screen(page.size().toSize(), QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
        QPainter painter(&screen);
        painter.translate(-page.topLeft());
        view->paintScore(&painter, page);
    }

    const QString pdf = home.filePath(QStringLiteral("last.pdf"));
    window->printExport->exportPdf(0, pdf);
    ASSERT_FALSE(
        run(QStringLiteral("pdftoppm"), {"-r", "96", "-png", "-singlefile", pdf, home.filePath("last")})
            .startsWith(QLatin1String("failed")));
    const QImage exported(home.filePath(QStringLiteral("last.png")));
    ASSERT_FALSE(exported.isNull());

    const double right = (view->systemLeft + view->widestSystem) / page.width();
    EXPECT_NEAR(lastLineEnd(screen), right, 0.01);
    EXPECT_NEAR(lastLineEnd(exported), right, 0.01);
}

TEST_F(Printing, AFailedPdfExportLeavesTheExistingFile)
{
    auto window = windowWith(4);
    const QString folder = home.filePath(QStringLiteral("missing"));
    EXPECT_THROW(window->printExport->exportPdf(0, folder + QStringLiteral("/x.pdf")), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(Printing, PngExportWritesOneFilePerPageAtTwiceThePageSize)
{
    auto window = windowWith(40);
    const int pages = pageCount(*window);
    ASSERT_GE(pages, 2);
    // Through the command: the export dialog is answered with a file name.
    const QString chosen = home.filePath(QStringLiteral("score.png"));
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            answer.stop();
            EXPECT_EQ(dialog->objectName(), "ExportSaveDialog");
            EXPECT_EQ(dialog->windowTitle(), "Export PNG");
            acceptFileDialogWith(dialog, chosen);
        }
    });
    answer.start(5);
    EXPECT_TRUE(window->dialogCommands->chain.dialogCommand(QStringLiteral("File_Export_PNG")));
    answer.stop();
    EXPECT_FALSE(QFileInfo::exists(chosen));
    const std::unique_ptr<ScorePage> page(window->printExport->createOffscreenPage(0, false));
    for (int k = 1; k <= pages; ++k) {
        const QImage image(home.filePath(QStringLiteral("score-%1.png").arg(k)));
        ASSERT_FALSE(image.isNull()) << k;
        EXPECT_EQ(image.width(), qRound(2 * page->scale * page->pages[0].width()));
        EXPECT_EQ(image.height(), qRound(2 * page->scale * page->pages[0].height()));
        EXPECT_GE(staffLineRows(image), 11) << k;
    }
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("score-%1.png").arg(pages + 1))));
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Export complete: ") + chosen);
    EXPECT_EQ(QSettings(settingsPath(), QSettings::IniFormat).value("Files/ExportFolder").toString(),
              QFileInfo(chosen).absolutePath());

    // One page: exactly the chosen file.
    auto small = windowWith(2);
    ASSERT_EQ(pageCount(*small), 1);
    const QString single = home.filePath(QStringLiteral("short.png"));
    small->printExport->exportPng(0, single);
    EXPECT_TRUE(QFileInfo::exists(single));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("short-1.png"))));
}

TEST_F(Printing, PngExportFailuresAreReportedAndLeaveExistingFiles)
{
    auto window = windowWith(2);
    const QString kept = home.filePath(QStringLiteral("kept.png"));
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    try {
        window->printExport->exportPng(0, home.filePath(QStringLiteral("missing/page.png")));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  "Could not write the PNG export: " + qt_error_string(ENOENT));
    }
    // A 2 m square page would need more than 100,000,000 pixels.
    zoza::Json document = window->score->document;
    zoza::Json& size = document[doc::document::song][doc::song::pageSetup][doc::pageSetup::pageSize];
    size[doc::point::x] = 2000;
    size[doc::point::y] = 2000;
    window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    try {
        window->printExport->exportPng(0, kept);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "This page is too large to export.");
    }
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old");
}

// A failed export through its command, on a disk without room, is reported
// in a box named after the command, and the status bar does not call it
// complete.
TEST_F(Printing, AFailedExportIsReportedUnderTheCommandsName)
{
    auto window = windowWith(2);
    const struct {
        const char* id;
        QString file;
        QString box;
    } cases[] = {
        {"File_Export_PDF", QStringLiteral("score.pdf"),
         QStringLiteral("Export PDF: Could not write the PDF export: The disk is full")},
        {"File_Export_PNG", QStringLiteral("score.png"),
         QStringLiteral("Export PNG: Could not write the PNG export: The disk is full")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QStringList boxes;
        QPointer<QFileDialog> answered;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
                box->done(QMessageBox::Ok);
            } else if (auto* chooser = qobject_cast<QFileDialog*>(modal); chooser && chooser != answered) {
                answered = chooser;
                acceptFileDialogWith(chooser, home.filePath(c.file));
            }
        });
        answer.start(5);
        QAction* command = window->actions.value(QLatin1String(c.id));
        ASSERT_NE(command, nullptr);
        {
            const FileSizeLimit full(0);
            command->trigger(); // as its entry in the File menu's Export menu does
        }
        answer.stop();
        EXPECT_EQ(boxes, QStringList{c.box});
        EXPECT_FALSE(window->statusBar()->currentMessage().startsWith(QStringLiteral("Export complete")));
        EXPECT_FALSE(QFileInfo::exists(home.filePath(c.file)));
    }
}

TEST_F(Printing, ThePrinterPageRangeLimitsThePrintedPages)
{
    auto window = windowWith(100);
    const int pages = pageCount(*window);
    ASSERT_GE(pages, 4);
    struct Case {
        int from, to, printed;
    };
    for (const Case c : {Case{2, 3, 2}, Case{pages + 3, pages + 5, 1}, Case{0, 0, pages}}) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(150);
        const QString path = home.filePath(QStringLiteral("range-%1.pdf").arg(c.from));
        printer.setOutputFileName(path);
        printer.setFromTo(c.from, c.to);
        window->printExport->applyScorePageSize(&printer);
        window->printExport->printPages(&printer, 0);
        EXPECT_EQ(pdfPages(path), c.printed) << c.from << "-" << c.to;
    }
}

// Pixels of a page whose colour is no grey (the bar numbers are red on white
// paper).
int colouredPixels(const QImage& image)
{
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) -
                    std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) >
                24)
                ++coloured;
        }
    return coloured;
}

// Printed to a PDF file, the pages are in the colour mode the print dialog
// chose, as the printer itself makes them: in grey scale no colour is left.
TEST_F(Printing, APrintToAFileKeepsThePrintersColourMode)
{
    auto window = windowWith(8);
    for (const QPrinter::ColorMode mode : {QPrinter::Color, QPrinter::GrayScale}) {
        SCOPED_TRACE(mode == QPrinter::Color ? "colour" : "grey scale");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(150);
        const QString path = home.filePath(mode == QPrinter::Color ? "colour.pdf" : "grey.pdf");
        printer.setOutputFileName(path);
        printer.setColorMode(mode);
        window->printExport->applyScorePageSize(&printer);
        window->printExport->printPages(&printer, 0);
        EXPECT_EQ(printer.outputFileName(), path);
        const QString stem = home.filePath(mode == QPrinter::Color ? "colour" : "grey");
        ASSERT_FALSE(run(QStringLiteral("pdftoppm"), {"-r", "40", "-png", "-singlefile", path, stem})
                         .startsWith(QLatin1String("failed")));
        const QImage page(stem + ".png");
        ASSERT_FALSE(page.isNull());
        if (mode == QPrinter::Color)
            EXPECT_GT(colouredPixels(page), 0);
        else
            EXPECT_EQ(colouredPixels(page), 0);
    }
}

TEST_F(Printing, TheProposedFileNameAndFolder)
{
    auto window = windowWith(2);
    struct Case {
        const char* currentPath;
        const char* title;
        const char* suffix;
        const char* name;
    };
    const Case cases[] = {
        {"", "a/b:c?d*e<f>g|h\"i\\j", "pdf", "a_b_c_d_e_f_g_h_i_j.pdf"},
        {"", "   ", "png", "Untitled.png"},
        {"/scores/song.gp4", "Ignored", "pdf", "song.pdf"},
        {"/scores/my.song.gp5", "", "png", "my.song.png"},
    };
    for (const Case& c : cases) {
        window->currentPath = QString::fromUtf8(c.currentPath);
        zoza::Json document = window->score->document;
        document[doc::document::song][doc::song::title] = c.title;
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
        EXPECT_EQ(QFileInfo(window->printExport->suggestedExportPath(QLatin1String(c.suffix))).fileName(),
                  QString::fromUtf8(c.name))
            << c.title;
    }
    // The export folder, else the last score folder, else home.
    EXPECT_EQ(QFileInfo(window->printExport->suggestedExportPath("pdf")).absolutePath(), QDir::homePath());
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue("Files/LastFolder", "/scores/last");
    settings.sync();
    EXPECT_EQ(QFileInfo(window->printExport->suggestedExportPath("pdf")).absolutePath(), "/scores/last");
    settings.setValue("Files/ExportFolder", "/scores/exports");
    settings.sync();
    EXPECT_EQ(QFileInfo(window->printExport->suggestedExportPath("pdf")).absolutePath(), "/scores/exports");
}

} // namespace
