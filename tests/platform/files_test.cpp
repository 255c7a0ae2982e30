/*
 * Checks how files splits, joins, finds, replaces and backs up files, against real folders on
 * disk. Each test that touches the disk makes its own QTemporaryDir, fills it with writeBytes,
 * calls the function and then looks at the result with readBytes or entries. Those helpers use
 * plain QFile and QDir, so the code being checked does not vouch for itself. Failures are checked
 * for their text and also for what they leave behind in the folder.
 */
#include "platform/failure.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// The ASSERT macros need a function returning void, and they leave only this helper: after a
// failed write the calling test goes on, already marked as failed.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives a marker text, so that a comparison does not take it for an
// empty file.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// Hidden entries are listed too, so a leftover temporary file whose name starts with a dot would
// show up in the comparisons.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

struct SplitCase
{
    const char *name;
    QByteArray bytes;
    QStringList lines;
};

TEST(Files, SplitLinesEndsLinesAtCrLfOrLoneLf)
{
    // The "e" after \xDF stands in a literal of its own because a hex escape takes in every hex
    // digit that follows; written together it would be read as \xDFE.
    const std::vector<SplitCase> cases = {
        { "CR LF", QByteArray("a\r\nb\r\n"), { "a", "b" } },
        { "LF only", QByteArray("a\nb\n"), { "a", "b" } },
        { "no final line end", QByteArray("a\r\nb"), { "a", "b" } },
        { "mixed", QByteArray("a\nb\r\nc"), { "a", "b", "c" } },
        { "empty lines kept", QByteArray("\r\n\r\nx\r\n"), { "", "", "x" } },
        { "empty file", QByteArray(), {} },
        { "lone CR stays in the line", QByteArray("a\rb\r\n"), { QStringLiteral("a\rb") } },
        { "8-bit bytes",
            QByteArray("Caf\xE9 Stra\xDF"
                       "e\r\n"),
            { QString::fromLatin1("Caf\xE9 Stra\xDF"
                                  "e") } },
    };
    for (const SplitCase &c : cases)
        EXPECT_EQ(files::splitLines(c.bytes), c.lines) << c.name;
}

TEST(Files, EveryByteRoundTripsThroughReadAndWrite)
{
    QTemporaryDir tmp;
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        // The two line-end bytes are left out so that the other 254, zero included, form one
        // single line.
        if (b != '\r' && b != '\n')
            all += static_cast<char>(b);
    }
    const QByteArray bytes = all + "\r\n" + "second\r\n";
    const QString path = tmp.filePath(QStringLiteral("all.ini"));
    writeBytes(path, bytes);

    const QStringList lines = files::readLines(path);
    ASSERT_EQ(lines.size(), 2);
    // One character for each byte: a decoder that took several bytes as one character would give a
    // shorter line.
    EXPECT_EQ(lines.at(0).size(), all.size());
    files::writeLines(path, lines);
    EXPECT_EQ(readBytes(path), bytes);
}

TEST(Files, JoinLinesEndsEveryLineInCrLfAndMarksWhatEightBitsCannotHold)
{
    EXPECT_EQ(files::joinLines({ "a", "", QString::fromLatin1("\xE9") }),
        QByteArray("a\r\n\r\n\xE9\r\n"));
    // U+20AC has no place in the 8-bit encoding and becomes a single question mark, so the line
    // keeps its length.
    EXPECT_EQ(files::joinLines({ QStringLiteral("1\u20AC") }), QByteArray("1?\r\n"));
    EXPECT_EQ(files::joinLines({}), QByteArray());
}

TEST(Files, ReadLinesOfAMissingFileIsAFailureNamingTheFile)
{
    QTemporaryDir tmp;
    try {
        files::readLines(tmp.filePath(QStringLiteral("none.ini")));
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.description().startsWith(QStringLiteral("Cannot open ")));
        EXPECT_TRUE(failure.description().contains(QStringLiteral("none.ini")));
    }
}

TEST(Files, FindEntryIgnoresCase)
{
    QTemporaryDir tmp;
    writeBytes(tmp.filePath(QStringLiteral("Siteplan.JPG")), "jpeg");
    ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("DePoT")));

    EXPECT_EQ(files::findEntry(tmp.path(), QStringLiteral("siteplan.jpg")),
        files::join(tmp.path(), QStringLiteral("Siteplan.JPG")));
    EXPECT_EQ(files::findEntry(tmp.path(), QStringLiteral("depot")),
        files::join(tmp.path(), QStringLiteral("DePoT")));
    // For a name with no entry in any case findEntry gives nullopt, while resolve falls back to
    // the path with the name as asked for, which can then be used to create the file.
    EXPECT_EQ(files::findEntry(tmp.path(), QStringLiteral("Zone.ini")), std::nullopt);
    EXPECT_EQ(files::resolve(tmp.path(), QStringLiteral("Zone.ini")),
        files::join(tmp.path(), QStringLiteral("Zone.ini")));
    // The folder here already ends in a separator, and the result must not get a second one.
    EXPECT_EQ(files::resolve(tmp.path() + QDir::separator(), QStringLiteral("SITEPLAN.jpg")),
        tmp.path() + QDir::separator() + QStringLiteral("Siteplan.JPG"));
}

TEST(Files, FindEntryPrefersTheExactSpelling)
{
    QTemporaryDir tmp;
    writeBytes(tmp.filePath(QStringLiteral("ZONE.INI")), "upper");
    writeBytes(tmp.filePath(QStringLiteral("Zone.ini")), "exact");
    // Where the file system ignores case, the second writeBytes opened the first file again and
    // there is one entry only, leaving no exact spelling to prefer.
    if (entries(tmp.path()).size() < 2)
        GTEST_SKIP() << "file system ignores case";
    EXPECT_EQ(files::findEntry(tmp.path(), QStringLiteral("Zone.ini")),
        files::join(tmp.path(), QStringLiteral("Zone.ini")));
}

TEST(Files, ReplaceWithBackupRewritesTheExistingFilesWhateverTheirCase)
{
    QTemporaryDir tmp;
    writeBytes(tmp.filePath(QStringLiteral("UnitConfig.INI")), "old\r\n");
    writeBytes(tmp.filePath(QStringLiteral("unitconfig.BAK")), "older\r\n");

    files::replaceWithBackup(
        tmp.path(), QStringLiteral("UnitConfig.ini"), QStringLiteral("UnitConfig.bak"), { "new" });

    // Both files keep the spelling they had on disk, and no third file appears. QDir::Name sorts
    // by case here, so the capital U comes first; ignoring case, the BAK file would lead.
    EXPECT_EQ(entries(tmp.path()),
        QStringList({ QStringLiteral("UnitConfig.INI"), QStringLiteral("unitconfig.BAK") }));
    EXPECT_EQ(readBytes(tmp.filePath(QStringLiteral("UnitConfig.INI"))), QByteArray("new\r\n"));
    EXPECT_EQ(readBytes(tmp.filePath(QStringLiteral("unitconfig.BAK"))), QByteArray("old\r\n"));
}

TEST(Files, ReplaceWithBackupWithoutAnOldFileWritesWithoutBackup)
{
    QTemporaryDir tmp;
    files::replaceWithBackup(
        tmp.path(), QStringLiteral("Zone.ini"), QStringLiteral("Zone.bak"), { "a", "b" });
    EXPECT_EQ(entries(tmp.path()), QStringList({ QStringLiteral("Zone.ini") }));
    EXPECT_EQ(readBytes(tmp.filePath(QStringLiteral("Zone.ini"))), QByteArray("a\r\nb\r\n"));
}

TEST(Files, BackupCopyReplacesTheTargetAndReportsWhatItCouldNotDo)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("a.ini"));
    const QString target = tmp.filePath(QStringLiteral("a.bak"));
    EXPECT_FALSE(files::backupCopy(source, target)); // no source yet
    writeBytes(source, "one");
    writeBytes(target, "stale");
    EXPECT_TRUE(files::backupCopy(source, target));
    EXPECT_EQ(readBytes(target), QByteArray("one"));

    // The backup made above has to go first, since mkdir fails while a file has that name.
    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("a.bak")));
    EXPECT_FALSE(files::backupCopy(source, target)); // a folder in the way stays
    EXPECT_TRUE(QFileInfo(target).isDir());
}

TEST(Files, WriteLinesOntoAFolderFailsAndLeavesItAlone)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("Zone.ini"));
    ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("Zone.ini")));
    try {
        files::writeLines(path, { "x" });
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.description().startsWith(QStringLiteral("Cannot write ")));
    }
    EXPECT_TRUE(QFileInfo(path).isDir());
    // The folder is still the only entry, so the failed write left no temporary file beside it.
    EXPECT_EQ(entries(tmp.path()), QStringList({ QStringLiteral("Zone.ini") }));
}

#ifdef Q_OS_UNIX
// Limits the size of files this process may write, as a full disk would.
class FileSizeLimit
{
public:
    // The signal is ignored before the limit is set: by default SIGXFSZ ends the process, whereas
    // ignored it lets the write fail with an error the program can report. Only the soft limit is
    // lowered, because a process without privileges may raise that again up to the hard limit but
    // could not get a lowered hard limit back.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in the opposite order, so that the signal's old handling returns only when the small
    // limit no longer applies.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(Files, AFailedWriteLeavesTheOldFileWhole)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("UnitConfig.ini"));
    const QByteArray old("[VXQsiteplan Configuration]\r\n\r\nLocationName=Depot\r\n");
    writeBytes(path, old);
    // Each line is 45 characters and its CR LF, so the 200 lines need 9400 bytes, far beyond the
    // 512 allowed below. The old file is shorter than 512 bytes and was written before the limit.
    const QStringList big(200, QStringLiteral("Name=a rather long unit name to fill the disk"));
    {
        // The limit holds for the whole process, so it lives in a block of its own and is gone
        // before the folder is examined.
        FileSizeLimit limit(512);
        try {
            files::writeLines(path, big);
            ADD_FAILURE() << "no failure";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.description().startsWith(QStringLiteral("Cannot write ")));
            EXPECT_TRUE(failure.description().contains(QStringLiteral("could be written")));
        }
    }
    EXPECT_EQ(readBytes(path), old);
    EXPECT_EQ(entries(tmp.path()), QStringList({ QStringLiteral("UnitConfig.ini") }));
}
#endif

TEST(Files, MakeFolderAndEnterableFolder)
{
    QTemporaryDir tmp;
    const QString sub = tmp.filePath(QStringLiteral("sub"));
    EXPECT_FALSE(files::isEnterableFolder(sub));
    EXPECT_TRUE(files::makeFolder(sub));
    EXPECT_TRUE(files::isEnterableFolder(sub));
    // Only the last folder of a path is made; missing parents are a failure and are not created on
    // the way.
    EXPECT_FALSE(files::makeFolder(tmp.filePath(QStringLiteral("no/such/parent"))));
    writeBytes(tmp.filePath(QStringLiteral("file")), "x");
    EXPECT_FALSE(files::isEnterableFolder(tmp.filePath(QStringLiteral("file"))));
}
