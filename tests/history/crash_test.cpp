#include "history/store.h"
#include "history_fixture.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using historytest::rows;

// A process killed in the middle of writing leaves a database that opens and holds
// every reading it reported committed (and at most the one it was writing).
TEST(HistoryCrash, AKilledWriterLosesAtMostTheReadingInProgress)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess writer;
    writer.start(QStringLiteral(HISTORY_WRITER_LOOP), { dir.path() });
    ASSERT_TRUE(writer.waitForStarted());

    qint64 committed = 0;
    QByteArray pending;
    // Event-driven: each wait returns as soon as the writer reports something.
    while (committed < 40 && writer.waitForReadyRead(10000)) {
        pending += writer.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            ASSERT_TRUE(line.startsWith("committed ")) << line.toStdString();
            committed = line.mid(10).toLongLong();
        }
    }
    ASSERT_GE(committed, 40) << writer.readAllStandardError().toStdString();
    writer.kill(); // SIGKILL, whatever the writer is doing
    ASSERT_TRUE(writer.waitForFinished());
    EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
    // What was written after the last line we read also counts as reported.
    for (const QByteArray &line : (pending + writer.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("committed "))
            committed = line.mid(10).toLongLong();
    }

    history::Store store;
    ASSERT_TRUE(store.open(history::sqliteTarget(dir.path()))) << store.errorText().toStdString();
    EXPECT_EQ(rows(store, QStringLiteral("PRAGMA integrity_check")).value(0).value(0).toString(),
        QStringLiteral("ok"));
    const QList<QVariantList> readings = rows(store, QStringLiteral("SELECT COUNT(*), MIN(id), MAX(id) FROM reading"));
    ASSERT_EQ(readings.size(), 1);
    const qint64 kept = readings[0][0].toLongLong();
    EXPECT_GE(kept, committed);
    EXPECT_LE(kept, committed + 1);
    EXPECT_EQ(readings[0][1].toLongLong(), 1);
    EXPECT_EQ(readings[0][2].toLongLong(), kept) << "no reading missing in between";
    EXPECT_EQ(historytest::count(store, QStringLiteral("unit_sample")), kept * 128);
    EXPECT_EQ(historytest::count(store, QStringLiteral("zone_sample")), kept * 25);
}

} // namespace
