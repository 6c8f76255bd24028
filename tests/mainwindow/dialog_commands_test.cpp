// The dialog chain's filter, guards and error handling.

#include "window_fixture.h"

#include <gtest/gtest.h>

#include <QAction>

#include <stdexcept>

class DialogCommands : public WindowTest, public ::testing::Test
{
};

TEST_F(DialogCommands, TheFilterTakesItsIdsAndThePrefixesButLeavesMidiExport)
{
    const std::pair<const char*, bool> cases[] = {
        {"BarNotation_DaSegnoSegnoAlFine", true}, {"Tempo_StartingTempo", true}, {"File_PrintPreview", true},
        {"File_Import_MIDI", true},               {"File_Import_Anything", true}, {"File_Export_PDF", true},
        {"File_Export_Whatever", true},           {"File_Export_MIDI", false},  {"File_Save", false},
        {"barnotation_coda", false},              {"Edit_Undo", false},
    };
    for (const auto& [id, accepted] : cases)
        EXPECT_EQ(MainWindow::isDialogCommandId(QLatin1String(id)), accepted) << id;
    auto window = makeWindow();
    EXPECT_FALSE(window->dialogCommand(QStringLiteral("File_Export_MIDI")));
    EXPECT_FALSE(window->dialogCommand(QStringLiteral("No_Such_Command")));
}

TEST_F(DialogCommands, GuardsRefuseSilentlyAndBranchErrorsAreShown)
{
    auto window = makeWindow();
    int runs = 0;
    window->dialogRoutes.insert(window->dialogRoutes.begin(),
                                {MainWindow::StepDialogCommand,
                                 [](const QString& id) { return id == QLatin1String("Bar_Clear"); },
                                 [&runs](const QString&, const QString&) -> bool {
                                     ++runs;
                                     throw std::runtime_error("Too many tracks");
                                 }});
    ModalRecorder boxes;
    for (bool* busy : {&window->loading, &window->saving}) {
        *busy = true;
        EXPECT_TRUE(window->dialogCommand(QStringLiteral("Bar_Clear")));
        *busy = false;
    }
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(boxes.seen.isEmpty());
    const zoza::Json before = window->score->document;
    EXPECT_TRUE(window->dialogCommand(QStringLiteral("Bar_Clear")));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(boxes.seen, QStringList{"Menu command: Too many tracks"});
    EXPECT_EQ(window->score->document, before);
}
