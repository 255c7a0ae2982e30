// An export tells its progress a month at a time, and stops, writing nothing, when the
// progress callback says so.
#include "history/csv_export.h"
#include "history_fixture.h"
#include "support/history_builders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using history::ExportRequest;
using history::ExportResult;

// Fills one temporary folder with a history and exports from it, hour by hour, into a second
// folder, so a listing of that second folder shows only what an export left there. SetUp()
// prepares the request that both tests hand on unchanged. One test lets the export run and checks
// its progress calls and its text; the other ends it at three points and checks what remains on
// disk.
class ExportProgress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(location.isValid());
        ASSERT_TRUE(out.isValid());
        testhistory::writeLongHistory(location.path(), 70, 240);
        // From 70 days ago through yesterday, both included, makes 70 days; the progress figures
        // in the tests rest on that number.
        request.from = QDate::currentDate().addDays(-70);
        request.to = QDate::currentDate().addDays(-1);
        request.interval = history::Interval::Hour;
    }

    // A file that can't be opened reads as empty, the same as a file without bytes.
    QByteArray contents(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Stands first so that it is built before SetUp() asks for the current date, and is destroyed
    // last.
    const historytest::ScopedTimeZone zone { "Europe/Amsterdam" };
    QTemporaryDir location;
    QTemporaryDir out;
    ExportRequest request;
};

TEST_F(ExportProgress, ToldBeforeTheFirstMonthAndAfterEachAndTheSameTextWritten)
{
    QList<std::pair<qint64, qint64>> told;
    const QString path = out.filePath(QStringLiteral("all.csv"));
    const ExportResult result = history::exportCsvFile(location.path(), QStringLiteral("Gate"),
        request, path, [&](qint64 done, qint64 all) {
            told.append({ done, all });
            return true;
        });
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    // 70 days: 31, 31 and 8.
    EXPECT_EQ(told, (QList<std::pair<qint64, qint64>> { { 0, 70 }, { 31, 70 }, { 62, 70 }, { 70, 70 } }));
    EXPECT_EQ(contents(path), testhistory::exported(location.path(), QStringLiteral("Gate"), request).csv);
}

TEST_F(ExportProgress, StoppedItWritesNothingAndLeavesAnEarlierFileAlone)
{
    const QString path = out.filePath(QStringLiteral("kept.csv"));
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier\r\n");
    earlier.close();
    // Stopped at once, in the middle, and after the last month (before the file is kept).
    for (const qint64 stopAt : { 0, 31, 70 }) {
        SCOPED_TRACE(stopAt);
        const ExportResult result = history::exportCsvFile(location.path(),
            QStringLiteral("Gate"), request, path,
            [stopAt](qint64 done, qint64) { return done < stopAt; });
        EXPECT_EQ(result.status, ExportResult::Status::Cancelled);
        EXPECT_EQ(result.message, QStringLiteral("The export was cancelled."));
        EXPECT_EQ(contents(path), QByteArray("earlier\r\n"));
        // Hidden files are listed too, so a leftover with a dot name would also fail this.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("kept.csv") });
    }
}

} // namespace
