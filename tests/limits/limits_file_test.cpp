// ZoneLimits.ini: written and read back, its backup, bad input skipped with one line,
// and zones removed from the location losing their limits.
#include "config_store/model.h"
#include "limits/limits_file.h"
#include "platform/failure.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Rows are filled from 1 up, because row is raised before its first use; row 0 keeps its default.
// ZoneCount ends as the last row used, so three pairs fill rows 1 to 3 and give a count of 3.
Model modelWithZones(std::initializer_list<std::pair<int, const char *>> zones)
{
    Model model;
    int row = 0;
    for (const auto &[id, name] : zones) {
        ++row;
        model.Zones[std::size_t(row)].ID = std::int16_t(id);
        model.Zones[std::size_t(row)].Name = QString::fromLatin1(name);
        model.Zones[std::size_t(row)].CType = QStringLiteral("0");
    }
    model.ZoneCount = std::int16_t(row);
    return model;
}

// A file that cannot be opened gives empty bytes, the same as an empty file. Comparing with text
// known not to be empty therefore also proves that the file exists.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT_TRUE leaves only this helper, and the calling test goes on. The bytes are
// flushed when the QFile is destroyed on return, so a reader called afterwards finds them all.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The three zones cover different mixes: all levels set, only the full level, and numbers up to
// 2147483647, the highest the reader accepts. Each triple is in the order warn, full, resume.
limits::LocationLimits sample()
{
    limits::LocationLimits l;
    l.holdSeconds = 15;
    l.checkEverySeconds = 5;
    l.zones.insert(1, { 25, 30, 27 });
    l.zones.insert(4, { std::nullopt, 12, std::nullopt });
    l.zones.insert(7, { 2'000'000'000, 2'147'483'647, std::nullopt });
    return l;
}

} // namespace

TEST(LimitsFile, RoundTripWithBackup)
{
    QTemporaryDir dir;
    // The brackets and brace in the second name test what the writer drops: "Hall [A] {east}" is
    // expected in the file as "Hall A east}", with only the closing brace kept.
    const Model model
        = modelWithZones({ { 1, "Inside now" }, { 4, "Hall [A] {east}" }, { 7, "Big" } });
    const limits::LocationLimits written = sample();
    limits::writeLimits(dir.path(), written, model);

    const QByteArray text = fileBytes(dir.filePath(QStringLiteral("ZoneLimits.ini")));
    // Compared byte for byte: CRLF line ends, a blank line before each section, and no line at all
    // for a level that is not set, so zone 4 gets FullAt alone.
    EXPECT_EQ(text,
        QByteArray(
            "[Siteplan zone limits]\r\n\r\n[Location]\r\nHoldSeconds=15\r\nCheckEverySeconds=5\r\n"
            "\r\n[Zone]\r\nID=1\r\nName=Inside now\r\nWarnAt=25\r\nFullAt=30\r\nResumeAt=27\r\n"
            "\r\n[Zone]\r\nID=4\r\nName=Hall A east}\r\nFullAt=12\r\n"
            "\r\n[Zone]\r\nID=7\r\nName=Big\r\nWarnAt=2000000000\r\nFullAt=2147483647\r\n"));
    const limits::LimitsRead read = limits::readLimits(dir.path());
    EXPECT_EQ(read.problem, QString());
    EXPECT_EQ(read.limits, written);

    // Written again: the old file is kept as ZoneLimits.bak.
    limits::LocationLimits changed = written;
    changed.zones.remove(4);
    limits::writeLimits(dir.path(), changed, model);
    // The backup is compared with bytes read before the second write, since that write replaces
    // the file they came from.
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("ZoneLimits.bak"))), text);
    EXPECT_EQ(limits::readLimits(dir.path()).limits, changed);
}

TEST(LimitsFile, NoFileNoLimits)
{
    QTemporaryDir dir;
    const limits::LimitsRead read = limits::readLimits(dir.path());
    EXPECT_TRUE(read.limits.zones.isEmpty());
    // With no file the reader falls back to a check every 60 seconds and a hold of 0, and reports
    // no problem.
    EXPECT_EQ(read.limits.checkEverySeconds, 60);
    EXPECT_EQ(read.limits.holdSeconds, 0);
    EXPECT_EQ(read.problem, QString());
    EXPECT_TRUE(limits::readLimits(QString()).limits.zones.isEmpty());
}

TEST(LimitsFile, FoundWhateverItsCase)
{
    QTemporaryDir dir;
    // The text ends its lines with a bare LF, unlike the CRLF of the writer, so the reader is also
    // shown to take both.
    writeFile(dir.filePath(QStringLiteral("zonelimits.INI")),
        "[Siteplan zone limits]\n[Zone]\nID=3\nFullAt=9\n");
    EXPECT_EQ(limits::readLimits(dir.path()).limits.levels(3).fullAt, 9);
}

TEST(LimitsFile, BadInputIsSkippedWithOneLine)
{
    // The defaults of hold and checkEvery equal those of the reader. A case that leaves them out
    // thus also checks that a refused line, such as CheckEverySeconds=4, changes nothing.
    struct Case
    {
        const char *text;
        const char *problem;
        QMap<int, limits::ZoneLevels> zones;
        int hold = 0;
        int checkEvery = 60;
    };
    const QMap<int, limits::ZoneLevels> zone2 { { 2, { 5, 9, std::nullopt } } };
    const std::vector<Case> cases = {
        { "[Siteplan zone "
          "limits]\n[Location]\nHoldSeconds=4\nCheckEverySeconds=10\n[Zone]\nID=2\nWarnAt="
          "5\nFullAt=9\n",
            "", zone2, 4, 10 },
        { "[Siteplan zone limits]\n[Location]\nColour=red\n[Zone]\nID=2\nWarnAt=5\nFullAt=9\n",
            "ZoneLimits.ini: line 3 skipped (unknown key COLOUR)", zone2 },
        { "[Siteplan zone "
          "limits]\n[Location]\nCheckEverySeconds=4\nHoldSeconds=x\n[Zone]\nID=2\nWarnAt=5\nFullAt="
          "9\n",
            "ZoneLimits.ini: line 3 skipped (CHECKEVERYSECONDS must be a whole number from 5 to "
            "60), and 1 more",
            zone2 },
        { "[Siteplan zone limits]\n[Zone]\nID=2\nWarnAt=5\nFullAt=9\nResumeAt=-1\n",
            "ZoneLimits.ini: line 6 skipped (RESUMEAT must be a whole number from 0 to 2147483647)",
            zone2 },
        { "[Siteplan zone limits]\n[Zone]\nID=2\nWarnAt=5\nFullAt=99999999999999999999\n",
            "ZoneLimits.ini: line 5 skipped (FULLAT must be a whole number from 0 to 2147483647)",
            { { 2, { 5, std::nullopt, std::nullopt } } } },
        { "[Siteplan zone limits]\n[Zone]\nID=2\nWarnAt=12\nFullAt=9\n",
            "ZoneLimits.ini: the limits of zone 2 skipped (\"Warn at\" is above \"Full at\")", {} },
        { "[Siteplan zone limits]\n[Zone]\nWarnAt=1\n[Zone]\nID=40000\nFullAt=3\n",
            "ZoneLimits.ini: a zone without an ID skipped, and 2 more", {} },
        { "[Siteplan zone limits]\n[Zone]\nID=2\nWarnAt=\nFullAt= 9 {remark}\n", "",
            { { 2, { std::nullopt, 9, std::nullopt } } } },
        { "[Other]\n[Zone]\nID=2\nFullAt=9\n",
            "ZoneLimits.ini: line 1 skipped (not the file's heading)",
            { { 2, { std::nullopt, 9, std::nullopt } } } },
        { "[Siteplan zone limits]\n[Colours]\nID=2\nFull{At=9\n",
            "ZoneLimits.ini: line 2 skipped (unknown section), and 2 more", {} },
        { "", "", {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The final newline of a text leaves one empty line after the split, and the empty text
        // becomes a single empty line. Neither may be counted as trouble.
        const limits::LimitsRead read
            = limits::parseLimitsLines(QString::fromLatin1(c.text).split(QLatin1Char('\n')));
        EXPECT_EQ(read.problem, QString::fromLatin1(c.problem));
        EXPECT_EQ(read.limits.zones, c.zones);
        EXPECT_EQ(read.limits.holdSeconds, c.hold);
        EXPECT_EQ(read.limits.checkEverySeconds, c.checkEvery);
    }
}

TEST(LimitsFile, RemovedZonesLoseTheirLimits)
{
    QTemporaryDir dir;
    const Model before = modelWithZones({ { 1, "Inside now" }, { 4, "Hall" }, { 7, "Big" } });
    limits::writeLimits(dir.path(), sample(), before);
    const QByteArray written = fileBytes(dir.filePath(QStringLiteral("ZoneLimits.ini")));

    // Nothing removed: the file stays as it is.
    EXPECT_FALSE(limits::dropRemovedZones(dir.path(), before));
    // The folder was new and a rewrite would have made a backup, so its absence shows that nothing
    // was written.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("ZoneLimits.bak"))));

    // Without zone 4, zone 7 moves from row 3 to row 2. Its limits must survive that, as they
    // belong to the ID and not to the row.
    const Model after = modelWithZones({ { 1, "Inside now" }, { 7, "Big" } });
    EXPECT_TRUE(limits::dropRemovedZones(dir.path(), after));
    const limits::LocationLimits kept = limits::readLimits(dir.path()).limits;
    EXPECT_EQ(kept.zones.keys(), (QList<int> { 1, 7 }));
    EXPECT_EQ(kept.holdSeconds, 15);
    // The limits of zone 4 can still be found in the backup.
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("ZoneLimits.bak"))), written);
}

TEST(LimitsFile, AnUnwritableFolderFails)
{
    QTemporaryDir dir;
    // The folder is named but never created, so the write has nowhere to go.
    const QString missing = dir.filePath(QStringLiteral("gone"));
    EXPECT_THROW(limits::writeLimits(missing, sample(), Model()), Failure);
    // An empty folder name is an error for the writer, while the reader takes it as having no
    // limits.
    EXPECT_THROW(limits::writeLimits(QString(), sample(), Model()), Failure);
}
