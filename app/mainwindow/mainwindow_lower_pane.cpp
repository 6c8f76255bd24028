// The lower pane: the track mixer, the track overview with its marker header,
// and the splitter between the score and the pane.

#include "mainwindow.h"

#include "compiled_score.h"
#include "document_access.h"
#include "track_overview.h"

void MainWindow::fitLowerPane()
{
}

void MainWindow::applyInterfaceSize()
{
}

void MainWindow::updateTrackNumberColumn()
{
}

void MainWindow::updateMarkerHeader()
{
    // The markers of the measure headers, in bar order.
    QList<MarkerHeader::Marker> markers;
    if (score) {
        namespace doc = zoza::doc;
        const zoza::Json& headers = score->document.at(doc::document::song).at(doc::song::measureHeaders);
        for (size_t bar = 0; bar < headers.size(); ++bar) {
            const zoza::Json marker = headers.at(bar).value(doc::measureHeader::marker, zoza::Json());
            if (!marker.is_object())
                continue;
            MarkerHeader::Marker entry;
            entry.bar = int(bar);
            entry.title = QString::fromStdString(marker.value(doc::marker::title, std::string()));
            const zoza::Json colour = marker.value(doc::marker::color, zoza::Json::object());
            entry.color = QColor(colour.value(doc::color::r, 255), colour.value(doc::color::g, 0),
                                 colour.value(doc::color::b, 0));
            markers.append(entry);
        }
    }
    overview->markerHeader->markers = markers;
}

void MainWindow::updateInstrumentColumn(qint64)
{
}
