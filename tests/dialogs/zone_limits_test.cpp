// The "Zone Limits" dialog: its table of the location's zones, what OK writes, and
// the levels it refuses, each with a message naming the zone.
#include "dialog_fixture.h"
#include "dialogs/frm_zone_limits.h"
#include "limits/limits_file.h"
#include "support/accessibility_support.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace {

// The zones of SetUp carry the IDs 3, 5 and 3 again, so the table should show two rows: zone 3
// under its first name in row 0 and zone 5 in row 1.
class ZoneLimitsDialog : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        addZone(3, QStringLiteral("Inside now"));
        addZone(5, QStringLiteral("Cafe"));
        addZone(3, QStringLiteral("Inside now (second row)"));
    }

    // Puts the three levels into a zone's row as text, the way a user would type them, so that
    // number checks are left to CmdOK_Click. An empty string means that the level is not set.
    void enter(
        FrmZoneLimits &dialog, int zoneId, const char *warn, const char *full, const char *resume)
    {
        const int row = dialog.rowOfZone(zoneId);
        // Guards the item() calls below against a row of -1. On failure it leaves only this
        // helper, and the calling test goes on.
        ASSERT_GE(row, 0);
        dialog.LsvLimits->item(row, FrmZoneLimits::kColumnWarn)->setText(QString::fromLatin1(warn));
        dialog.LsvLimits->item(row, FrmZoneLimits::kColumnFull)->setText(QString::fromLatin1(full));
        dialog.LsvLimits->item(row, FrmZoneLimits::kColumnResume)
            ->setText(QString::fromLatin1(resume));
    }

    QString limitsFile() const { return depot(QStringLiteral("ZoneLimits.ini")); }
};

} // namespace

TEST_F(ZoneLimitsDialog, ShowsEveryZoneOnceWithItsLevels)
{
    // Only zone 5 has levels in the file, so zone 3 has to appear with empty cells rather than
    // zeros.
    writeFile(limitsFile(),
        "[Siteplan zone limits]\r\n[Location]\r\nHoldSeconds=7\r\nCheckEverySeconds=10\r\n"
        "[Zone]\r\nID=5\r\nWarnAt=20\r\nFullAt=25\r\n");
    FrmZoneLimits dialog(model, messages, store);
    // The repeated ID 3 does not give a third row. The test stops on a wrong count, because item()
    // returns null for a cell that does not exist.
    ASSERT_EQ(dialog.LsvLimits->rowCount(), 2);
    QStringList headers;
    for (int c = 0; c < dialog.LsvLimits->columnCount(); ++c)
        headers << dialog.LsvLimits->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList { "Zone", "Warn at", "Full at", "Resume at" }));
    EXPECT_EQ(dialog.LsvLimits->item(0, 0)->text(), QStringLiteral("Inside now"));
    EXPECT_EQ(dialog.LsvLimits->item(0, FrmZoneLimits::kColumnFull)->text(), QString());
    EXPECT_EQ(dialog.LsvLimits->item(1, 0)->text(), QStringLiteral("Cafe"));
    EXPECT_EQ(dialog.LsvLimits->item(1, FrmZoneLimits::kColumnWarn)->text(), QStringLiteral("20"));
    EXPECT_EQ(dialog.LsvLimits->item(1, FrmZoneLimits::kColumnFull)->text(), QStringLiteral("25"));
    // The zone name is there to identify the row and cannot be edited.
    EXPECT_FALSE(dialog.LsvLimits->item(1, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(dialog.txtHold->value(), 7);
    EXPECT_EQ(dialog.txtCheckEvery->value(), 10);
    EXPECT_EQ(dialog.txtCheckEvery->minimum(), 5);
    EXPECT_EQ(dialog.txtCheckEvery->maximum(), 60);
    EXPECT_TRUE(messages.all.isEmpty());
}

TEST_F(ZoneLimitsDialog, WithoutAFileCheckEveryIsAMinute)
{
    FrmZoneLimits dialog(model, messages, store);
    // With no file to read, the check interval starts at 60, the top of its range of 5 to 60, and
    // the hold time at 0.
    EXPECT_EQ(dialog.txtCheckEvery->value(), 60);
    EXPECT_EQ(dialog.txtHold->value(), 0);
    // OK with nothing entered writes no file.
    EXPECT_TRUE(dialog.CmdOK_Click());
    EXPECT_FALSE(QFile::exists(limitsFile()));
}

TEST_F(ZoneLimitsDialog, OkWritesTheLimits)
{
    FrmZoneLimits dialog(model, messages, store);
    // The blanks around 30 are dropped when the text is read, and the empty "Resume at" comes back
    // as no value.
    enter(dialog, 3, "25", " 30 ", "");
    enter(dialog, 5, "", "12", "8");
    dialog.txtHold->setValue(15);
    dialog.txtCheckEvery->setValue(5);
    EXPECT_TRUE(dialog.CmdOK_Click());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.all.isEmpty()) << messages.all.join('|').toStdString();

    // Reads the file back through limits::readLimits instead of comparing bytes, so the test
    // checks the values and not the layout of the file.
    const limits::LimitsRead read = limits::readLimits(tmp.filePath(QStringLiteral("Depot")));
    EXPECT_EQ(read.problem, QString());
    EXPECT_EQ(read.limits.holdSeconds, 15);
    EXPECT_EQ(read.limits.checkEverySeconds, 5);
    EXPECT_EQ(read.limits.levels(3), (limits::ZoneLevels { 25, 30, std::nullopt }));
    EXPECT_EQ(read.limits.levels(5), (limits::ZoneLevels { std::nullopt, 12, 8 }));
}

TEST_F(ZoneLimitsDialog, RefusesLevelsThatContradictEachOther)
{
    struct Case
    {
        const char *warn, *full, *resume;
        const char *message;
    };
    const std::vector<Case> cases = {
        { "31", "30", "", "Zone \"Cafe\": \"Warn at\" is above \"Full at\"." },
        { "", "30", "30", "Zone \"Cafe\": \"Resume at\" must be below \"Full at\"." },
        { "", "30", "45", "Zone \"Cafe\": \"Resume at\" must be below \"Full at\"." },
        { "-1", "30", "", "Zone \"Cafe\": \"Warn at\" cannot be negative." },
        { "", "-30", "", "Zone \"Cafe\": \"Full at\" cannot be negative." },
        { "", "30", "-2", "Zone \"Cafe\": \"Resume at\" cannot be negative." },
        { "", "", "4", "Zone \"Cafe\": \"Resume at\" needs \"Full at\"." },
        { "ten", "30", "", "Zone \"Cafe\": \"Warn at\" must be a whole number, not \"ten\"." },
        { "", "2.5", "", "Zone \"Cafe\": \"Full at\" must be a whole number, not \"2.5\"." },
        { "", "99999999999", "",
            "Zone \"Cafe\": \"Full at\" must be a whole number, not \"99999999999\"." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        messages.errors.clear();
        FrmZoneLimits dialog(model, messages, store);
        // Zone 3 is valid, so the only message must name zone 5. The missing file at the end shows
        // that one bad zone keeps the good one from being written too.
        enter(dialog, 3, "20", "30", ""); // a zone whose levels agree
        enter(dialog, 5, c.warn, c.full, c.resume);
        EXPECT_FALSE(dialog.CmdOK_Click());
        EXPECT_EQ(messages.errors, QStringList { QString::fromLatin1(c.message) });
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(QFile::exists(limitsFile())); // nothing written
    }
}

TEST_F(ZoneLimitsDialog, CancelChangesNothing)
{
    // Has no [Location] section and holds a level for zone 3 that differs from the one entered, so
    // any writing would show in the byte comparison.
    const QByteArray before = "[Siteplan zone limits]\r\n[Zone]\r\nID=3\r\nFullAt=9\r\n";
    writeFile(limitsFile(), before);
    FrmZoneLimits dialog(model, messages, store);
    enter(dialog, 3, "1", "2", "");
    dialog.CmdCancel_Click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(fileBytes(limitsFile()), before);
}

TEST_F(ZoneLimitsDialog, ABadFileIsToldOnceAndTheRestShown)
{
    // "FullAt=lots" is the fourth line of the file. Only that line is skipped: the zone stays, and
    // WarnAt from the line after it is still shown.
    writeFile(
        limitsFile(), "[Siteplan zone limits]\r\n[Zone]\r\nID=5\r\nFullAt=lots\r\nWarnAt=4\r\n");
    FrmZoneLimits dialog(model, messages, store);
    EXPECT_EQ(messages.errors,
        QStringList { "ZoneLimits.ini: line 4 skipped (FULLAT must be a whole number from 0 to "
                      "2147483647)" });
    EXPECT_EQ(dialog.LsvLimits->item(1, FrmZoneLimits::kColumnWarn)->text(), QStringLiteral("4"));
}

TEST_F(ZoneLimitsDialog, KeyboardAndNames)
{
    FrmZoneLimits dialog(model, messages, store);
    // The order in which Tab must reach the widgets, from the table through the two number boxes
    // to OK and Cancel.
    expectTabWalk(&dialog,
        std::vector<QWidget *> { dialog.LsvLimits, dialog.txtHold, dialog.txtCheckEvery,
            dialog.CmdOK, dialog.CmdCancel });
    // Looks up the widgets by the names given to assistive tools, which have to lead to the table
    // and to the number boxes themselves.
    EXPECT_EQ(widgetNamed(&dialog, QStringLiteral("Zone limits")), dialog.LsvLimits);
    EXPECT_EQ(widgetNamed(&dialog, QStringLiteral("Hold (s)")), dialog.txtHold);
    EXPECT_EQ(widgetNamed(&dialog, QStringLiteral("Check every (s)")), dialog.txtCheckEvery);

    // A level typed in the table and Return on OK: written without the mouse.
    dialog.LsvLimits->setFocus();
    dialog.LsvLimits->setCurrentCell(0, FrmZoneLimits::kColumnFull);
    QTest::keyClick(dialog.LsvLimits, Qt::Key_F2); // the cell's editor
    // Once the editor is open it has the focus instead of the table. Without this check the typed
    // digits could go to the table and the failure would show up much later.
    ASSERT_NE(QApplication::focusWidget(), dialog.LsvLimits);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("30"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor hands its text over in a queued call
    EXPECT_EQ(dialog.LsvLimits->item(0, FrmZoneLimits::kColumnFull)->text(), QStringLiteral("30"));
    dialog.CmdOK->setFocus();
    QTest::keyClick(dialog.CmdOK, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Row 0 is zone 3, so the 30 typed there has to come back from the file as that zone's "Full
    // at".
    EXPECT_EQ(
        limits::readLimits(tmp.filePath(QStringLiteral("Depot"))).limits.levels(3).fullAt, 30);
}
