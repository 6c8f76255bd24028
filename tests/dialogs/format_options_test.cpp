// The generic format dialog: direction and kind from the id, the notice and
// the OK rule, the kind's options and the export suffix of "Browse".

#include "format_options.h"

#include "file_dialog_answer.h"
#include "new_score.h"
#include "shell/shell_test_app.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

using zoza::dialogs::FormatDialog;

// Each case runs the dialog with its availability argument false, so a reader or exporter counts
// as missing; the block after the loop passes true for the same import id to show the other side
// of the OK rule.
TEST(FormatDialog, DirectionKindNoticeAndOkRule)
{
    ensureTestApplication("Zoza Zororo");
    const zoza::Json song = zoza::newScoreDocument()["song"];
    struct Case {
        const char* id;
        bool import;
        const char* option; // an object name the kind adds, or ""
    };
    for (const Case& c : {Case{"File_Import_PTBFile", true, ""}, Case{"File_ImportThing_ASCII", true, "ImportDashes"},
                          Case{"File_Export_WAVE", false, "AudioLastBar"}, Case{"File_Export_Other", false, ""}}) {
        SCOPED_TRACE(c.id);
        FormatDialog dialog(QString::fromLatin1(c.id), "&Export && more", song, 0, false, nullptr);
        EXPECT_EQ(dialog.objectName(), QString::fromLatin1(c.id) + "Dialog");
        // Both the mnemonic mark and the doubled ampersand are dropped, so "&Export && more"
        // leaves two spaces between the words.
        EXPECT_EQ(dialog.windowTitle(), "Export  more");
        EXPECT_EQ(dialog.okButton->text(), c.import ? "Import" : "Export");
        EXPECT_TRUE(dialog.FormatStatus->text().startsWith(c.import ? "This format's reader is not available yet."
                                                                     : "This format's exporter is not available yet."));
        EXPECT_EQ(dialog.FormatTrack->count(), 1);
        if (*c.option)
            EXPECT_NE(dialog.findChild<QSpinBox*>(c.option), nullptr);
        dialog.FormatPath->setText("/tmp/file");
        // A path alone is not enough: OK stays disabled while the format is unavailable.
        EXPECT_FALSE(dialog.okButton->isEnabled());
    }
    FormatDialog available("File_Import_PTBFile", "Import", song, 0, true, nullptr);
    EXPECT_TRUE(available.FormatStatus->text().isEmpty());
    // Blanks do not count as a path, while " a " does, so the text is judged without its
    // surrounding spaces.
    available.FormatPath->setText("   ");
    EXPECT_FALSE(available.okButton->isEnabled());
    available.FormatPath->setText(" a ");
    EXPECT_TRUE(available.okButton->isEnabled());
}

TEST(FormatDialog, PngPagesAreCoupledAndBrowseAddsTheSuffix)
{
    ensureTestApplication("Zoza Zororo");
    const zoza::Json song = zoza::newScoreDocument()["song"];
    FormatDialog png("File_Export_PNG", "PNG", song, 0, false, nullptr);
    // Raising the first page to 5 must carry the last page along, or the range would end before it
    // starts.
    png.FormatFirstPage->setValue(5);
    EXPECT_EQ(png.FormatLastPage->value(), 5);

    FormatDialog wave("File_Export_WAVE", "WAVE", song, 0, false, nullptr);
    QPushButton* browse = wave.findChild<QPushButton*>("FormatBrowse");
    // The answer is armed before the click, because the chooser runs inside the click and the path
    // is read right after it. The timer fires from the chooser's own event loop.
    answerNextFileDialog("/tmp/take.WAV");
    browse->click();
    // A suffix already typed is kept as it is, capitals included; only the bare name below gains
    // ".wav".
    EXPECT_EQ(wave.FormatPath->text(), "/tmp/take.WAV");
    answerNextFileDialog("/tmp/take");
    browse->click();
    EXPECT_EQ(wave.FormatPath->text(), "/tmp/take.wav");
}

} // namespace
