// The score information and page setup commands: the score information
// dialog on the current song, with page-setup changes previewed in the score
// view while it is open.

#include "print_export.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "document_access.h"
#include "new_score.h"
#include "page_setup_editor.h"
#include "score_information_dialog.h"
#include "score_page.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <memory>

namespace doc = zoza::doc;

namespace zoza::window {

void PrintExport::scoreInformation(bool pageSetup)
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    if (!score || context.session.loading || context.session.saving)
        return;
    if (pageSetup)
        context.stopPlayback();
    // The score the dialog started from stays alive until the command ends,
    // so the view can always go back to it.
    const std::shared_ptr<zoza::Score> current = score;
    ScorePage* scorePage = context.scorePage;
    QScrollBar* vertical = context.scoreScrollBar();
    const int scrollPosition = vertical->value();
    bool accepted = false;
    zoza::Json edited;
    {
        ScoreInformationDialog dialog(current->document.at(doc::document::song),
                                      zoza::newScoreDocument().at(doc::document::song), context.settingsPath,
                                      context.parent);
        if (pageSetup)
            dialog.tabs->setCurrentWidget(dialog.pageSetupTab);
        // The preview shows a copy of the score with the edited page setup;
        // the window's score, document and history stay as they are.
        dialog.pageSetupEditor->changeCallback = [scorePage, current](const zoza::Json& setup) {
            zoza::Json document = current->document;
            document[doc::document::song][doc::song::pageSetup] = setup;
            scorePage->score = std::make_shared<zoza::Score>(zoza::compileScore(std::move(document)));
            scorePage->relayout(false);
        };
        accepted = dialog.exec() == QDialog::Accepted;
        scorePage->score = current;
        scorePage->relayout(false);
        if (accepted)
            edited = std::move(dialog.result);
    }
    if (!accepted) {
        vertical->setValue(scrollPosition);
        return;
    }
    // The dialog edits the song's own members; the tracks and bars stay.
    zoza::editing::ScoreDraft draft(current->document);
    const zoza::Json& song = current->document.at(doc::document::song);
    bool reshaped = !edited.is_object();
    for (auto it = edited.begin(); !reshaped && it != edited.end(); ++it) {
        if (it.key() == doc::song::tracks || it.key() == doc::song::measureHeaders)
            reshaped = it.value() != song.at(it.key());
        else
            draft.song(it.key()) = it.value();
    }
    for (auto it = song.begin(); !reshaped && it != song.end(); ++it)
        reshaped = !edited.contains(it.key());
    const QString label = pageSetup ? QStringLiteral("Page setup") : QStringLiteral("Score information");
    if (reshaped) {
        zoza::Json document = current->document;
        document[doc::document::song] = std::move(edited);
        context.commitDocument(label, std::move(document), context.cursor());
        return;
    }
    zoza::editing::ScoreChanges changes = draft.take();
    if (!changes.empty())
        context.commitChanges(label, std::move(changes), context.cursor());
}

} // namespace zoza::window
