/*
 * Checks the import dialog as a screen reader and a keyboard user meet it: the names and
 * descriptions its controls report, the order in which Tab visits them, and reading the progress
 * text by keys alone. The fixture fills a temporary folder with both highway files and builds the
 * dialog on a freshly reset model; the tests then drive its controls directly.
 */
#include "highway_import/frm_import.h"
#include "support/accessibility_support.h"
#include "support/recording_messages.h"
#include "support/test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

QString accessibleText(QWidget *widget, QAccessible::Text text)
{
    // Asks Qt's accessibility layer rather than the widget's own property, so the answer is what a
    // screen reader would get.
    return QAccessible::queryAccessibleInterface(widget)->text(text);
}

class ImportAccessibility : public ::testing::Test
{
protected:
    ImportAccessibility()
    {
        ResetUnits(model);
        for (const char *name : { "HW01.INI", "HW02.INI" })
            QFile(folder.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    }

    QTemporaryDir folder;
    Model model;
    RecordingMessages messages;
    FrmImport dialog { model, messages };
};

TEST_F(ImportAccessibility, UncaptionedControlsSayWhatTheyHold)
{
    EXPECT_EQ(widgetNamed(&dialog, QStringLiteral("Folder")), dialog.Dir1);
    EXPECT_EQ(widgetNamed(&dialog, QStringLiteral("Import progress")), dialog.txtResult);
    // The drive list's name serves where Qt reports it; on Linux Qt names a
    // drop-down list by its entry, and the tooltip describes it.
    EXPECT_EQ(dialog.Drive1->accessibleName(), u"Drive");
    EXPECT_EQ(
        accessibleText(dialog.Drive1, QAccessible::Description), u"Selectfolder for Highway files");
    EXPECT_EQ(accessibleText(dialog.lblPath, QAccessible::Description), u"File path:");
}

TEST_F(ImportAccessibility, TabGoesDownTheFolderColumnThenTheProgressColumn)
{
    // Finding both files enables Start. Tab skips a disabled button, so the walk would miss
    // CmdStart without this.
    dialog.Dir1_Change(folder.path());
    ASSERT_TRUE(dialog.CmdStart->isEnabled());
    const std::vector<QWidget *> expected
        = { dialog.Drive1, dialog.Dir1, dialog.txtResult, dialog.CmdStart, dialog.CmdClose };
    const std::vector<QWidget *> walk = tabWalk(&dialog, dialog.Drive1);
    EXPECT_EQ(walk, expected);
    for (std::size_t i = 1; i < walk.size(); ++i)
        EXPECT_TRUE(readsAfter(&dialog, walk[i - 1], walk[i])) << "step " << i;
    // Both lists are sorted because only membership counts here: a control the keyboard can reach
    // but the walk missed makes them differ.
    std::vector<QWidget *> reachable = keyboardControls(&dialog);
    std::sort(reachable.begin(), reachable.end());
    std::vector<QWidget *> visited = walk;
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, reachable);
    dialog.hide();
}

TEST_F(ImportAccessibility, ProgressCanBeReadWithTheKeyboard)
{
    dialog.txtResult->setPlainText(QStringLiteral("HW01.INI read\nHW02.INI read"));
    dialog.txtResult->moveCursor(QTextCursor::Start);
    // From the start of the first line, Down lands on the second and Shift+End selects to its end.
    QTest::keyClick(dialog.txtResult, Qt::Key_Down);
    QTest::keyClick(dialog.txtResult, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(dialog.txtResult->textCursor().selectedText(), u"HW02.INI read");
    EXPECT_EQ(dialog.txtResult->toPlainText(), u"HW01.INI read\nHW02.INI read");
}

} // namespace
