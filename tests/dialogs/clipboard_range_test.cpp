// The clipboard range dialog's three faces.

#include "clipboard_range.h"

#include "zoza_json.h"

#include "shell/shell_test_app.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

using zoza::dialogs::ClipboardRange;

// song(5) has headers numbered 1 to 5 and an empty track list, so these tests can depend on the
// bar count but not on any track's contents.
zoza::Json song(int bars)
{
    zoza::Json s = {{"measureHeaders", zoza::Json::array()}, {"tracks", zoza::Json::array()}};
    for (int i = 0; i < bars; ++i)
        s["measureHeaders"].push_back({{"number", i + 1}});
    return s;
}

// Finds the button by object name and gives null when there is none, which is why the paste test
// asserts on it before the first dereference.
QPushButton* ok(const ClipboardRange& dialog)
{
    return dialog.findChild<QPushButton*>(QStringLiteral("ApplyClipboard"));
}

// A dialog without the label yields "(none)" rather than a null dereference, so the range faces
// can use the same helper to prove that they have no confirmation.
QString confirmation(const ClipboardRange& dialog)
{
    const auto* label = dialog.findChild<QLabel*>(QStringLiteral("PasteConfirmation"));
    return label ? label->text() : QStringLiteral("(none)");
}

} // namespace

TEST(ClipboardRange, PasteFaceAsksWhereAndHowOften)
{
    ensureTestApplication("clipboard_range_test");
    // Bars go in counted from 0 and are shown counted from 1: bar 0 reads "bar 1" in the label and
    // comes back as 0 from lastBar(). On this face the false argument leaves OK disabled.
    ClipboardRange empty(song(5), 0, 0, QStringLiteral("Paste"), false, nullptr);
    EXPECT_EQ(empty.objectName(), QStringLiteral("PasteBarsDialog"));
    EXPECT_EQ(empty.windowTitle(), QStringLiteral("Paste"));
    ASSERT_NE(ok(empty), nullptr);
    EXPECT_FALSE(ok(empty)->isEnabled());
    EXPECT_EQ(confirmation(empty), QStringLiteral("Paste at bar 1?"));
    EXPECT_EQ(empty.lastBar(), 0);

    ClipboardRange dialog(song(5), 0, 3, QStringLiteral("Paste"), true, nullptr);
    EXPECT_TRUE(ok(dialog)->isEnabled());
    EXPECT_TRUE(dialog.PasteAtSelection->isChecked());
    EXPECT_EQ(dialog.PasteCount->value(), 1);
    EXPECT_EQ(dialog.PasteCount->maximum(), 9999);
    EXPECT_EQ(dialog.lastBar(), 3);
    // isHidden() reports a child's own hide state. isVisible() would be false for every child
    // here, because the dialog is never shown.
    EXPECT_TRUE(dialog.FirstBar->isHidden());
    EXPECT_TRUE(dialog.AllTracks->isHidden());
    EXPECT_FALSE(dialog.PasteAtEnd->isHidden());
    dialog.PasteAtEnd->setChecked(true);
    EXPECT_FALSE(dialog.PasteAtSelection->isChecked());

    // The count picks "bar" or "bars" and the flag picks the scope wording; each call replaces the
    // text set before.
    dialog.setPasteConfirmation(1, false);
    EXPECT_EQ(confirmation(dialog), QStringLiteral("Paste 1 bar (current track)?"));
    dialog.setPasteConfirmation(4, true);
    EXPECT_EQ(confirmation(dialog), QStringLiteral("Paste 4 bars (all tracks)?"));
}

TEST(ClipboardRange, RangeFacesAskForBarsAndScope)
{
    ensureTestApplication("clipboard_range_test");
    // Title, object name, whether the scope is offered, whether all tracks start checked.
    const struct {
        const char* title;
        // The object name is the title plus "BarsDialog", taken unchanged, hence the doubled
        // "Clear BarsBarsDialog". Code that looks the dialog up must use that exact string.
        const char* objectName;
        bool scopeShown;
        bool allTracks;
    } faces[] = {{"Copy", "CopyBarsDialog", true, false},
                 {"Cut", "CutBarsDialog", false, true},
                 {"Clear Bars", "Clear BarsBarsDialog", true, false}};
    for (const auto& face : faces) {
        SCOPED_TRACE(face.title);
        ClipboardRange dialog(song(3), 1, 7, QString::fromLatin1(face.title), false, nullptr);
        EXPECT_EQ(dialog.objectName(), QLatin1String(face.objectName));
        // The same false argument that disables OK on the paste face has no such effect here.
        EXPECT_TRUE(ok(dialog)->isEnabled());
        // The cursor bar lies beyond the score: both spins stop at its end.
        EXPECT_EQ(dialog.FirstBar->value(), 3);
        EXPECT_EQ(dialog.LastBar->value(), 3);
        EXPECT_EQ(dialog.AllTracks->isChecked(), face.allTracks);
        EXPECT_EQ(dialog.CurrentTrackOnly->isChecked(), !face.allTracks);
        EXPECT_EQ(!dialog.CurrentTrackOnly->isHidden(), face.scopeShown);
        EXPECT_TRUE(dialog.PasteCount->isHidden());
        EXPECT_TRUE(dialog.PasteAtSelection->isHidden());
        dialog.setPasteConfirmation(4, true);
        EXPECT_EQ(confirmation(dialog), QStringLiteral("(none)"));

        // Moving the last bar below the first pulls the first down with it: 2 and 1 become 1 and
        // 1, which lastBar() returns as 0.
        dialog.FirstBar->setValue(2);
        dialog.LastBar->setValue(1);
        EXPECT_EQ(dialog.FirstBar->value(), 1);
        EXPECT_EQ(dialog.lastBar(), 0);
    }
}
