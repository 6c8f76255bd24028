// Printing and page export: the print setup, print and preview dialogs, and
// the PDF and PNG exports, all painted from an off-screen page of one track.

#include "print_export.h"

#include "atomic_file_write.h"
#include "command_chain.h"
#include "compiled_score.h"
#include "document_access.h"
#include "files.h"
#include "score_page.h"
#include "screen_fit.h"
#include "settings_file.h"
#include "shown_text.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSettings>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace doc = zoza::doc;

namespace {

const QString exportFolderKey = QStringLiteral("Files/ExportFolder");

// Paints pages [from, to) of a laid-out off-screen page on a paged device,
// each scaled to fit the printable area `target` (device pixels), centred
// horizontally and aligned to its top.
void paintPageRange(ScorePage& page, QPagedPaintDevice* device, const QRectF& target, int from, int to)
{
    QPainter painter;
    if (!painter.begin(device))
        throw std::runtime_error("Could not start printing or PDF export.");
    for (int i = from; i < to; ++i) {
        const QRectF& p = page.pages[size_t(i)];
        const double scale = std::min(target.height() / p.height(), target.width() / p.width());
        painter.save();
        painter.translate(target.x() + (target.width() - p.width() * scale) / 2, target.y());
        painter.scale(scale, scale);
        painter.translate(-p.x(), -p.y());
        painter.setClipRect(p, Qt::ReplaceClip);
        page.paintScore(&painter, p);
        painter.restore();
        if (i + 1 < to && !device->newPage()) {
            painter.end();
            throw std::runtime_error("Could not start the next printed page.");
        }
    }
    painter.end();
}

// The paper size of the song's page setup, in millimetres.
QPageSize scorePageSize(const zoza::Json& song)
{
    const zoza::Json& size = song.at(doc::song::pageSetup).at(doc::pageSetup::pageSize);
    return QPageSize(QSizeF(size.at(doc::point::x).get<double>(), size.at(doc::point::y).get<double>()),
                     QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}

int roundedPixels(double value)
{
    return int(std::lround(value));
}

} // namespace

namespace zoza::window {

PrintExport::PrintExport(Context context) : context(std::move(context)) {}

void PrintExport::registerPrintingCommands(CommandRegistry& registry)
{
    context.addDialogCommand({QStringLiteral("File_PrintSetup")}, [this](const QString&, const QString&) {
        QPageSetupDialog dialog(windowPrinter(), context.parent);
        dialog.setObjectName(QStringLiteral("PrintSetupDialog"));
        scrollAboveButtonsWithinScreen(&dialog);
        dialog.exec();
    });
    context.addDialogCommand(
        {QStringLiteral("File_Print"), QStringLiteral("File_PrintPreview")},
        [this](const QString& id, const QString&) {
            const Selection at = context.dialogSelection();
            QPrinter* target = windowPrinter();
            applyScorePageSize(target);
            QPrintPreviewDialog dialog(target, context.parent);
            if (id == QLatin1String("File_Print")) {
                dialog.setObjectName(QStringLiteral("PrintDialog"));
                dialog.setWindowTitle(QStringLiteral("Print"));
                resizeWithinScreen(&dialog, {1000, 750});
            } else {
                dialog.setObjectName(QStringLiteral("PrintPreviewDialog"));
                resizeWithinScreen(&dialog, {900, 700});
            }
            // The preview repaints inside its own event loop: a
            // failure there is reported in a box of its own.
            QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, context.parent,
                             [this, at, &dialog](QPrinter* printer) {
                                 try {
                                     printPages(printer, at.track);
                                 } catch (const std::exception& error) {
                                     QMessageBox::warning(&dialog, QStringLiteral("Print"),
                                                          QString::fromUtf8(error.what()), QMessageBox::Ok);
                                 }
                             });
            dialog.exec();
        });
    context.addDialogCommand(
        {QStringLiteral("File_Export_PNG"), QStringLiteral("File_Export_PDF")},
        [this](const QString& id, const QString&) {
            const bool pdf = id == QLatin1String("File_Export_PDF");
            const int track = context.dialogSelection().track;
            // The command's name titles its file chooser and its failures.
            const QString command = pdf ? QStringLiteral("Export PDF") : QStringLiteral("Export PNG");
            const QString path =
                pdf ? chooseExportFile(command, QStringLiteral("pdf"), QStringLiteral("PDF document (*.pdf)"))
                    : chooseExportFile(command, QStringLiteral("png"), QStringLiteral("PNG image (*.png)"));
            if (path.isEmpty())
                return;
            try {
                if (pdf)
                    exportPdf(track, path);
                else
                    exportPng(track, path);
            } catch (const std::exception& error) {
                QMessageBox::warning(context.parent, command, QString::fromUtf8(error.what()),
                                     QMessageBox::Ok);
                return;
            }
            context.showMessage(QStringLiteral("Export complete: ") + path);
        });
    registry.addCommand(StepScoreInformation, {QStringLiteral("File_ScoreInformation")},
                        [this](const QString&, const QString&) { scoreInformation(false); });
    registry.addCommand(StepScoreInformation, {QStringLiteral("File_PageSetup")},
                        [this](const QString&, const QString&) { scoreInformation(true); });
}

QPrinter* PrintExport::windowPrinter()
{
    if (!printer)
        printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    return printer.get();
}

void PrintExport::applyScorePageSize(QPrinter* target) const
{
    target->setPageSize(scorePageSize(context.session.score->document.at(doc::document::song)));
    target->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

ScorePage* PrintExport::createOffscreenPage(int track, bool outputStyle)
{
    const ScorePage* scorePage = context.scorePage;
    auto page = std::make_unique<ScorePage>();
    page->score = context.session.score;
    page->musicFontFamily = scorePage->musicFontFamily;
    page->currentTrack = track;
    page->multitrack = scorePage->multitrack;
    page->excludedTracks = scorePage->excludedTracks;
    page->hideStandardNotation = scorePage->hideStandardNotation;
    page->hideTablature = scorePage->hideTablature;
    page->transpositionFixed = scorePage->transpositionFixed;
    page->transpositionSemitones = scorePage->transpositionSemitones;
    page->noteSpacing = scorePage->noteSpacing;
    if (outputStyle) {
        page->paperColor = scorePage->paperColor;
        page->textColor = scorePage->textColor;
        page->staffColor = scorePage->staffColor;
        page->progressiveScaling = scorePage->progressiveScaling;
        page->showDynamics = scorePage->showDynamics;
    }
    page->printing = outputStyle;
    page->dark = false;
    page->pageMode = true;
    page->offscreen = true;
    page->verticalMode = false;
    page->horizontalMode = false;
    page->zoom = 1.0;
    page->relayout(false);
    return page.release();
}

void PrintExport::printPages(QPrinter* target, int track)
{
    const std::unique_ptr<ScorePage> page(createOffscreenPage(track, true));
    const int count = int(page->pages.size());
    const int first = target->fromPage() < 1 ? 0 : std::min(count, target->fromPage()) - 1;
    const int end = target->toPage() > 0 ? std::min(count, target->toPage()) : count;
    // The printer's own engine writes a PDF file in place as it paints, and
    // a write that fails (a full disk) leaves it cut short, unreported. It
    // still makes the document, as the print dialog set it up (in grey scale
    // too), but into memory, and the whole document is then written by the
    // checked write. (The preview paints on an engine of its own.)
    const QString file = target->outputFileName();
    if (target->outputFormat() != QPrinter::PdfFormat || file.isEmpty() ||
        target->paintEngine()->type() == QPaintEngine::Picture) {
        paintPageRange(*page, target, target->pageRect(QPrinter::DevicePixel), first, end);
        return;
    }
    zoza::platform::MemoryOutput document;
    if (document.error())
        throw std::runtime_error("Could not print to the file: " +
                                 zoza::writeFailureReason(qt_error_string(document.error())).toStdString());
    {
        // The printer names the user's file again, however the painting ends.
        target->setOutputFileName(QFile::decodeName(document.name().c_str()));
        struct NameBack {
            QPrinter* printer;
            QString file;
            ~NameBack() { printer->setOutputFileName(file); }
        } nameBack{target, file};
        paintPageRange(*page, target, target->pageRect(QPrinter::DevicePixel), first, end);
    }
    const std::string bytes = document.take();
    if (const zoza::FileWriteResult written =
            zoza::writeFileAtomically(file, QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        !written)
        throw std::runtime_error(written.message("Could not print to the file"));
}

void PrintExport::exportPdf(int track, const QString& path)
{
    const std::unique_ptr<ScorePage> page(createOffscreenPage(track, true));
    // The document is made in memory and written in one piece, so that a
    // failed write is seen and leaves an older file of that name as it was.
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&document);
        writer.setResolution(1200);
        writer.setPageSize(scorePageSize(context.session.score->document.at(doc::document::song)));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        const QRectF target = writer.pageLayout().paintRectPixels(writer.resolution());
        paintPageRange(*page, &writer, target, 0, int(page->pages.size()));
    }
    if (const zoza::FileWriteResult written = zoza::writeFileAtomically(path, document.data()); !written)
        throw std::runtime_error(written.message("Could not write the PDF export"));
}

void PrintExport::exportPng(int track, const QString& path)
{
    const std::unique_ptr<ScorePage> page(createOffscreenPage(track, false));
    const size_t count = page->pages.size();
    // The chosen name's folder is found once: every page of the export is
    // written in that one folder. The pages of a longer score are named by
    // the program after the chosen name, which itself is not written.
    const zoza::FilePlace chosen(path, count == 1 ? zoza::FilePlace::Name::Chosen
                                                  : zoza::FilePlace::Name::ProgramMade);
    for (size_t k = 0; k < count; ++k) {
        const QRectF& p = page->pages[k];
        const double s = page->zoom * page->scale;
        const int width = roundedPixels(2 * s * p.width());
        const int height = roundedPixels(2 * s * p.height());
        if (qint64(width) * qint64(height) > 100000000)
            throw std::runtime_error("This page is too large to export.");
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.scale(2, 2);
            page->render(&painter, QPoint(0, 0),
                         QRegion(QRect(roundedPixels(s * p.x()), roundedPixels(s * p.y()),
                                       roundedPixels(s * p.width()), roundedPixels(s * p.height()))),
                         QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
        QBuffer encoded;
        encoded.open(QIODevice::WriteOnly);
        if (!image.save(&encoded, "PNG", -1))
            throw std::runtime_error("Could not write the PNG export.");
        // The names of the pages are made by the program beside the one the
        // user chose: a link at one of them is replaced, not written through.
        const zoza::FilePlace name =
            count == 1
                ? chosen
                : chosen.beside(QFileInfo(path).completeBaseName() + QStringLiteral("-%1.png").arg(k + 1));
        if (const zoza::FileWriteResult written = zoza::writeFileAtomically(name, encoded.data()); !written)
            throw std::runtime_error(written.message("Could not write the PNG export"));
    }
}

QString PrintExport::suggestedExportPath(const QString& suffix) const
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    const QString& currentPath = context.session.currentPath;
    QString base =
        currentPath.isEmpty()
            ? zoza::shownText(
                  score ? score->document.at(doc::document::song).value(doc::song::title, std::string())
                        : std::string())
            : QFileInfo(currentPath).completeBaseName();
    base = base.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("Untitled");
    for (const QChar c : {u'<', u'>', u':', u'"', u'/', u'\\', u'|', u'?', u'*'})
        base.replace(c, QLatin1Char('_'));
    const QSettings settings(context.settingsPath, QSettings::IniFormat);
    const QString folder =
        settings.value(exportFolderKey, settings.value(QStringLiteral("Files/LastFolder"), QDir::homePath()))
            .toString();
    return QDir(folder).filePath(base + QLatin1Char('.') + suffix);
}

QString PrintExport::chooseExportFile(const QString& title, const QString& suffix, const QString& filter)
{
    QFileDialog dialog(context.parent, title, suggestedExportPath(suffix), filter);
    dialog.setObjectName(QStringLiteral("ExportSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString path = dialog.selectedFiles().front();
    (void)writeSettings(context.settingsPath, [&path](IniSettings& settings) {
        settings.setValue(exportFolderKey, QFileInfo(path).absolutePath());
    });
    return path;
}

} // namespace zoza::window
