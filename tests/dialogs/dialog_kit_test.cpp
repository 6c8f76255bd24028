// The dialog kit's controls and the drum kit table.

#include "dialog_kit.h"

#include "shell/shell_test_app.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The overrides count and do not call the base class, so the dialog is not finished by the OK
// click and Cancel can be tried on the same object. The counters rise only if the buttons reach
// the virtual functions.
class CountingDialog : public QDialog
{
public:
    void accept() override { ++accepted; }
    void reject() override { ++rejected; }
    int accepted = 0;
    int rejected = 0;
};

} // namespace

TEST(DialogKit, SpinBoxesClampTheirValueAndPairsStayOrdered)
{
    ensureTestApplication("dialog_kit_test");
    // The spin boxes come without a parent, so the test owns them.
    const std::unique_ptr<QSpinBox> fixed(makeSpinBox("Fixed", 1, 1, 5));
    EXPECT_EQ(fixed->value(), 1);
    EXPECT_EQ(fixed->objectName(), QStringLiteral("Fixed"));
    // The starting value 0 lies below the minimum and becomes 1.
    const std::unique_ptr<QSpinBox> first(makeSpinBox("First", 1, 999, 0));
    const std::unique_ptr<QSpinBox> last(makeSpinBox("Last", 1, 999, 7));
    EXPECT_EQ(first->value(), 1);
    coupleFirstLast(first.get(), last.get());
    // 3 is still below the last bar's 7, so the pair is in order; 10 passes it and drags the last
    // up to 10. Setting the last to 2 then drags the first down.
    first->setValue(3);
    first->setValue(10);
    EXPECT_EQ(last->value(), 10);
    last->setValue(2);
    EXPECT_EQ(first->value(), 2);
    EXPECT_EQ(last->value(), 2);

    const std::unique_ptr<QLabel> label(makeWrappedLabel(QStringLiteral("A long explanation")));
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->text(), QStringLiteral("A long explanation"));
    EXPECT_EQ(label->parent(), nullptr);
}

TEST(DialogKit, OkAndCancelReachTheDialogsOverrides)
{
    ensureTestApplication("dialog_kit_test");
    CountingDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    QDialogButtonBox* buttons = addOkCancelButtons(&dialog, layout);
    EXPECT_EQ(buttons->parentWidget(), &dialog);
    // click() needs no shown window, unlike a simulated mouse press.
    buttons->button(QDialogButtonBox::Ok)->click();
    buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.accepted, 1);
    EXPECT_EQ(dialog.rejected, 1);
}

TEST(DialogKit, DrumKitsAreTheGeneralMidiTableEveryTime)
{
    const QList<DrumKit>& kits = drumKitNames();
    ASSERT_EQ(kits.size(), 9);
    // Equal addresses show that each call returns the same table, not a rebuilt one.
    EXPECT_EQ(&kits, &drumKitNames());
    // Program numbers are not evenly spaced (24 is followed by 25), so a kit's index cannot be
    // computed from its program.
    const std::pair<int, const char*> expected[] = {{0, "Standard"}, {8, "Room"},        {16, "Power"},
                                                    {24, "Electronic"}, {25, "TR-808"},   {32, "Jazz"},
                                                    {40, "Brush"},   {48, "Orchestra"}, {56, "Sound Effects"}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(kits[i].program, expected[i].first);
        EXPECT_EQ(kits[i].name, QLatin1String(expected[i].second));
    }
}
