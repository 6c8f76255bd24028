/*
 * Gives the panel, header, overview and splitter classes out-of-line destructors, and the overview
 * its pass-through constructor.
 */
#include "information_panel.h"
#include "score_pane_splitter.h"
#include "track_overview.h"

InformationPanel::~InformationPanel() = default;

MarkerHeader::~MarkerHeader() = default;

TrackOverview::TrackOverview(QWidget* parent) : QTableWidget(parent) {}

TrackOverview::~TrackOverview() = default;

ScorePaneSplitter::~ScorePaneSplitter() = default;
