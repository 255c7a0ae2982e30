/*
 * Drives the export dialog on real history files and checks what ends up on disk, in the messages
 * and in the dialog's result. The fixture writes a small history, and dialog() opens an
 * ExportDialog on it with the file chooser replaced by a fixed answer. From there a test sets the
 * controls and starts the export, which runs beside the dialog and ends with the exportEnded
 * signal. Recorded days must be loaded before anything is exported, since they set the limits and
 * the days first offered.
 */
#include "history/writer.h"
#include "history_window/export_dialog.h"
#include "history_window/export_wait.h"
#include "support/accessibility_support.h"
#include "support/history_builders.h"
#include "support/recording_messages.h"
#include "support/test_support.h"
#include "support/time_zone.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using history::Columns;
using history::Interval;
using history::Measure;

// Location "Hall" with readings on 1 June 2026 and from 8 to 10 June 2026.
class ExportDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(location.isValid());
        ASSERT_TRUE(reports.isValid());
        history::Writer writer({}, history::Settings());
        // The gap from 2 to 7 June is needed: one test exports just those days to get the message
        // for a range without readings.
        const struct
        {
            QDate day;
            int hour;
            std::int32_t in, out;
        } steps[] = { { QDate(2026, 6, 1), 9, 5, 1 }, { QDate(2026, 6, 8), 10, 7, 2 },
            { QDate(2026, 6, 8), 11, 12, 6 }, { QDate(2026, 6, 10), 9, 3, 0 } };
        for (const auto &s : steps) {
            writer.write(location.path(),
                testhistory::gateReading(QDateTime(s.day, QTime(s.hour, 0)), s.in, s.out));
            // An empty status means that the write went through; checking after each step shows
            // which one failed.
            ASSERT_EQ(writer.statusText(), QString());
        }
    }

    // The dialog on the history, with the file chooser answering `answer` and
    // remembering what it was offered.
    std::unique_ptr<ExportDialog> dialog(const QString &answer)
    {
        auto d = std::make_unique<ExportDialog>(
            QStringLiteral("Hall"), location.path(), messages);
        // A real file chooser would wait for a user. An empty answer stands for cancelling it. The
        // function keeps a pointer to the fixture, so the dialog must not outlive the test.
        d->chooseFile = [this, answer](QWidget *, const QString &suggested) {
            offered << suggested;
            return answer;
        };
        // EXPECT and not ASSERT, since an ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(d->loadRecordedDays()) << messages.all.join(QLatin1Char('\n')).toStdString();
        return d;
    }

    // The CSV that the export code gives for `request` without a dialog. Comparing a written file
    // with it shows that the controls were turned into the right request; it says nothing of
    // whether the figures are right.
    QByteArray csvOf(const history::ExportRequest &request)
    {
        const testhistory::Exported exported
            = testhistory::exported(location.path(), QStringLiteral("Hall"), request);
        EXPECT_TRUE(exported.result.ok()) << exported.result.message.toStdString();
        return exported.csv;
    }

    // Gives an empty array also for a file that can't be opened, so use QFile::exists to tell a
    // missing file from an empty one.
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // First of the members, so the time zone is in force before the others are made and until they
    // are gone.
    const ScopedTimeZone zone { "Europe/Amsterdam" };
    QTemporaryDir location;
    QTemporaryDir reports;
    RecordingMessages messages;
    // The paths suggested to the chooser, one for each time it was asked.
    QStringList offered;
};

TEST_F(ExportDialogTest, OffersTheLastWeekOfTheRecordedDays)
{
    const auto d = dialog(QString());
    EXPECT_EQ(d->dtpFrom->minimumDate(), QDate(2026, 6, 1));
    EXPECT_EQ(d->dtpTo->maximumDate(), QDate(2026, 6, 10));
    // Seven days counting both ends: 10 June less six days is 4 June. The range goes by the
    // calendar, so it may start on a day without readings.
    EXPECT_EQ(d->dtpFrom->date(), QDate(2026, 6, 4));
    EXPECT_EQ(d->dtpTo->date(), QDate(2026, 6, 10));
    EXPECT_EQ(d->lblLocation->text(), QStringLiteral("Hall"));
    const history::ExportRequest request = d->request();
    EXPECT_EQ(request.interval, Interval::Hour);
    EXPECT_EQ(request.measure, Measure::Increase);
    EXPECT_EQ(request.columns, Columns::Zones);
    EXPECT_EQ(d->suggestedFileName(), QStringLiteral("Hall 2026-06-04 to 2026-06-10.csv"));
}

TEST_F(ExportDialogTest, WritesTheFileItWasGivenWithWhatTheControlsSay)
{
    const struct
    {
        const char *name;
        // 0 is the quarter hour, 1 the hour and 2 the day; the requests below depend on that
        // order.
        int interval; // entry of the list
        bool units;
        bool totals;
        history::ExportRequest request;
        const char *header;
    } cases[] = {
        { "as offered", 1, false, false,
            { QDate(2026, 6, 4), QDate(2026, 6, 10), Interval::Hour, Measure::Increase, Columns::Zones },
            "time,Inside\r\n" },
        { "unit totals by the day", 2, true, true,
            { QDate(2026, 6, 4), QDate(2026, 6, 10), Interval::Day, Measure::Totals,
                Columns::UnitChannels },
            "date,Gate A,Gate B\r\n" },
        { "zone increases by the quarter hour", 0, false, false,
            { QDate(2026, 6, 4), QDate(2026, 6, 10), Interval::QuarterHour, Measure::Increase,
                Columns::Zones },
            "time,Inside\r\n" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Named after the case, so no case finds a file left by an earlier one.
        const QString path = reports.filePath(QString::fromLatin1(c.name) + QStringLiteral(".csv"));
        const auto d = dialog(path);
        // All three choices are set in each case, also where they equal what the dialog offers.
        d->CboInterval->setCurrentIndex(c.interval);
        (c.units ? d->OpUnits : d->OpZones)->setChecked(true);
        (c.totals ? d->OpTotals : d->OpIncrease)->setChecked(true);
        exportAndWait(*d);
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(d->writtenFile(), path);
        const QByteArray expected = csvOf(c.request);
        // The header is compared with fixed text, because the expected CSV comes from the same
        // export code and would share a mistake in it.
        EXPECT_TRUE(expected.startsWith(c.header)) << expected.toStdString();
        EXPECT_EQ(contents(path), expected);
        ASSERT_FALSE(messages.infos.isEmpty());
        EXPECT_TRUE(messages.infos.last().endsWith(QDir::toNativeSeparators(path) + QLatin1Char('.')))
            << messages.infos.last().toStdString();
    }
    EXPECT_EQ(messages.errors, QStringList());
    // One question per case. The list is not cleared in between, so the first entry belongs to the
    // first case.
    ASSERT_EQ(offered.size(), 3);
    EXPECT_TRUE(offered.first().endsWith(QStringLiteral("/Hall 2026-06-04 to 2026-06-10.csv")))
        << offered.first().toStdString();
}

TEST_F(ExportDialogTest, KeepsTheDialogOpenWhenNothingIsWritten)
{
    // The folder "missing" is never made, so the export fails at writing, after the chooser has
    // answered.
    const QString inMissingFolder = reports.filePath(QStringLiteral("missing/report.csv"));
    const struct
    {
        const char *name;
        QString answer; // of the file chooser
        QDate from, to;
        // Shows where each refusal happens: a first day after the last is caught before the
        // chooser is asked (0), while a range without readings comes to light after it (1).
        int offers; // times the chooser was asked
        const char *error; // part of the one message; none when empty
    } cases[] = {
        { "the chooser cancelled", QString(), QDate(2026, 6, 4), QDate(2026, 6, 10), 1, "" },
        { "from after to", reports.filePath(QStringLiteral("a.csv")), QDate(2026, 6, 9),
            QDate(2026, 6, 8), 0, "The first day (2026-06-09) is after the last day (2026-06-08)." },
        { "days without readings", reports.filePath(QStringLiteral("b.csv")), QDate(2026, 6, 2),
            QDate(2026, 6, 7), 1, "No zone was recorded for location \"Hall\" from 2026-06-02 to 2026-06-07." },
        { "a folder that is not there", inMissingFolder, QDate(2026, 6, 4), QDate(2026, 6, 10), 1,
            "missing/report.csv cannot be written" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's lists live on through the loop, so they are emptied to count just this
        // case.
        offered.clear();
        messages.errors.clear();
        const auto d = dialog(c.answer);
        d->dtpFrom->setDate(c.from);
        d->dtpTo->setDate(c.to);
        exportAndWait(*d);
        // Rejected is also the result of a QDialog that has not been closed, so this holds for a
        // dialog that is still open.
        EXPECT_EQ(d->result(), QDialog::Rejected) << "not accepted";
        EXPECT_EQ(d->writtenFile(), QString());
        EXPECT_EQ(offered.size(), c.offers);
        if (*c.error) {
            ASSERT_EQ(messages.errors.size(), 1);
            EXPECT_TRUE(messages.errors.first().contains(QLatin1String(c.error)))
                << messages.errors.first().toStdString();
        } else {
            EXPECT_EQ(messages.errors, QStringList());
        }
    }
    // Hidden entries are listed too, so a temporary file left behind would show up.
    EXPECT_EQ(QDir(reports.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
}

// A long export runs beside the dialog with a progress dialog; cancelling it leaves no
// file, the one that was there untouched, and no temporary file beside it.
TEST_F(ExportDialogTest, ALongExportShowsItsProgressAndCancellingItWritesNothing)
{
    QTemporaryDir big;
    ASSERT_TRUE(big.isValid());
    // 120 days, long enough that the export is still running when the test presses Cancel.
    testhistory::writeLongHistory(big.path(), 120, 30);
    const QString path = reports.filePath(QStringLiteral("year.csv"));
    const QString kept = reports.filePath(QStringLiteral("kept.csv"));
    // An earlier report in the place of the second target, to show that a cancelled export does
    // not touch the file it would have replaced.
    QFile old(kept);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an earlier report\r\n");
    old.close();

    // The whole history by the quarter hour, some 11,500 rows, into `target`.
    const auto everything = [&](ExportDialog &d, const QString &target) {
        d.chooseFile = [target](QWidget *, const QString &) { return target; };
        ASSERT_TRUE(d.loadRecordedDays());
        // Loading the days offers the last week, so the first day is moved back to the start of
        // the history.
        d.dtpFrom->setDate(d.dtpFrom->minimumDate());
        d.CboInterval->setCurrentIndex(0);
    };
    for (const QString &target : { path, kept }) {
        SCOPED_TRACE(target.toStdString());
        ExportDialog d(QStringLiteral("Hall"), big.path(), messages);
        everything(d, target);
        // Made before the click, so the signal can't be missed.
        QSignalSpy ended(&d, &ExportDialog::exportEnded);
        d.CmdExport_Click();
        ASSERT_TRUE(d.exporting()) << "the export runs beside the dialog";
        QProgressDialog *progress = d.progressDialog();
        ASSERT_NE(progress, nullptr);
        // Progress is counted in days, of which the history has 120.
        EXPECT_EQ(progress->maximum(), 120);
        EXPECT_FALSE(d.CmdExport->isEnabled()) << "one export at a time";
        auto *cancel = progress->findChild<QPushButton *>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        cancel->click();
        // Cancel just asks the export to stop. The wait lets events run until it has ended; the
        // result and the buttons are judged after that.
        ASSERT_TRUE(ended.wait(60000));
        EXPECT_EQ(d.lastResult().status, history::ExportResult::Status::Cancelled);
        EXPECT_FALSE(d.exporting());
        EXPECT_TRUE(d.CmdExport->isEnabled());
        EXPECT_EQ(d.result(), QDialog::Rejected) << "the dialog stays open";
        EXPECT_EQ(d.writtenFile(), QString());
    }
    EXPECT_TRUE(messages.all.isEmpty()) << "a cancel the operator asked for says nothing: "
                                        << messages.all.join(u'|').toStdString();
    // Together with the listing below this covers both targets: kept.csv has its old text and
    // year.csv was never made.
    EXPECT_EQ(contents(kept), QByteArray("an earlier report\r\n"));
    EXPECT_EQ(QDir(reports.path())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                  .join(u'|')
                  .toStdString(),
        "kept.csv");

    // Closing the dialog while it exports cancels the export too.
    {
        // A block of its own, so this dialog is gone before the last one opens on the same
        // history.
        ExportDialog d(QStringLiteral("Hall"), big.path(), messages);
        everything(d, path);
        d.CmdExport_Click();
        ASSERT_TRUE(d.exporting());
        d.CmdCancel_Click();
        // Checked without waiting: unlike the progress dialog's button, closing the dialog must
        // have ended the export by the time the click returns.
        EXPECT_FALSE(d.exporting());
    }
    EXPECT_FALSE(QFile::exists(path));

    // Let run, the same export writes every row, the progress dialog gone at its end.
    ExportDialog d(QStringLiteral("Hall"), big.path(), messages);
    everything(d, path);
    exportAndWait(d);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.progressDialog(), nullptr);
    // Looks among the children as well, since a cleared pointer alone would not show that the
    // progress dialog was deleted.
    EXPECT_EQ(d.findChildren<QProgressDialog *>().size(), 0);
    // 120 days of quarter hours, give or take an hour the clocks skip or repeat.
    EXPECT_NEAR(double(d.lastResult().rows), 120.0 * 96, 4.0);
    const QByteArray csv = contents(path);
    EXPECT_TRUE(csv.startsWith("time,Inside\r\n"));
    // Each row ends in one line feed and the header adds one more.
    EXPECT_EQ(csv.count('\n'), d.lastResult().rows + 1);
}

TEST_F(ExportDialogTest, SaysSoWhenThereIsNoHistoryToRead)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    ExportDialog d(QStringLiteral("Depot"), empty.path(), messages);
    EXPECT_FALSE(d.loadRecordedDays());
    EXPECT_EQ(messages.errors,
        QStringList { QStringLiteral("No history has been recorded for location \"Depot\" yet.") });
    // Looking for a history must not create one: the folder is still empty after the failed load.
    EXPECT_TRUE(QDir(empty.path()).isEmpty());

    messages.errors.clear();
    QFile damaged(QDir(empty.path()).filePath(QStringLiteral("history.sqlite")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // 4096 bytes that don't begin with SQLite's file header, so the file is there but can't be
    // read as a database. The same dialog is asked again and has to tell this apart from a missing
    // history.
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    EXPECT_FALSE(d.loadRecordedDays());
    EXPECT_EQ(messages.errors,
        QStringList { QStringLiteral(
            "The history of location \"Depot\" cannot be read: history.sqlite is damaged.") });

    messages.errors.clear();
    // A name that leads out of its parent folder is answered with a message, and the call returns
    // without waiting for a user.
    openExportDialog(nullptr, QStringLiteral("../x"), QString(), messages);
    EXPECT_EQ(messages.errors,
        QStringList { QStringLiteral("The location \"../x\" has no folder to keep a history in.") });
}

TEST_F(ExportDialogTest, EveryControlIsNamedAndReachedByTheKeyboard)
{
    const QString path = reports.filePath(QStringLiteral("keys.csv"));
    const auto d = dialog(path);
    expectTextFieldCaptioned(d.get(), d->dtpFrom, QStringLiteral("From:"));
    expectTextFieldCaptioned(d.get(), d->dtpTo, QStringLiteral("To:"));
    expectListCaptioned(d.get(), d->CboInterval, QStringLiteral("Interval:"));
    // Looks each option up by its own text and expects to get that very button, so two controls
    // with the same name would show here.
    for (QRadioButton *option : { d->OpZones, d->OpUnits, d->OpIncrease, d->OpTotals })
        EXPECT_EQ(widgetNamed(d.get(), option->text()), option) << option->text().toStdString();
    for (QGroupBox *group : { d->FraColumns, d->FraValues })
        EXPECT_EQ(QAccessible::queryAccessibleInterface(group)->text(QAccessible::Name), group->title());
    QStringList captions;
    for (const QLabel *label : d->findChildren<QLabel *>())
        captions << label->text();
    EXPECT_FALSE(captions.join(QString()).contains(u'&')) << "no mnemonic marks";

    // Each exclusive pair is one stop; the arrow keys choose within it.
    expectTabWalk(d.get(),
        { d->dtpFrom, d->dtpTo, d->CboInterval, d->OpZones, d->OpIncrease, d->CmdExport, d->CmdCancel });
    d->OpZones->setFocus();
    // This choice stays in force: the file compared at the end has unit columns because of it.
    QTest::keyClick(d->OpZones, Qt::Key_Down);
    EXPECT_TRUE(d->OpUnits->isChecked());

    // The days are typed; Return exports.
    d->dtpFrom->setFocus();
    // Typed digits go to the selected section. With the day selected, "08" turns 4 June into 8
    // June and leaves month and year alone.
    d->dtpFrom->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(d->dtpFrom, QStringLiteral("08"));
    EXPECT_EQ(d->dtpFrom->date(), QDate(2026, 6, 8));
    d->dtpTo->setFocus();
    d->dtpTo->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(d->dtpTo, QStringLiteral("20260609"));
    EXPECT_EQ(d->dtpTo->date(), QDate(2026, 6, 9)) << "typing goes from year to month to day";
    QTest::keyClick(d->dtpTo, Qt::Key_Right);
    QTest::keyClick(d->dtpTo, Qt::Key_Up);
    EXPECT_EQ(d->dtpTo->date(), QDate(2026, 6, 10)) << "Up raises the day the cursor is in";
    d->dtpFrom->setFocus();
    QSignalSpy ended(d.get(), &ExportDialog::exportEnded);
    QTest::keyClick(d->dtpFrom, Qt::Key_Return);
    // A short export may be over before keyClick returns. Waiting then would be for a second
    // signal that never comes, so in that case it is enough that the spy has one already.
    ASSERT_TRUE(d->exporting() ? ended.wait(60000) : !ended.isEmpty());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // The typed days and the units chosen by key, with interval and values as the dialog offered
    // them.
    EXPECT_EQ(contents(path),
        csvOf({ QDate(2026, 6, 8), QDate(2026, 6, 10), Interval::Hour, Measure::Increase,
            Columns::UnitChannels }));
    EXPECT_TRUE(contents(path).startsWith("time,Gate A,Gate B\r\n"));
}

} // namespace
