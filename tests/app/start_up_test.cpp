#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "program_run.h"
#include "support/test_support.h"

// The program as started from a shell: what it prints and its exit status for the
// starts that open no window, with no display at all.

namespace {

using apptest::Outcome;
using apptest::run;

const QString programFolder = QFileInfo(QStringLiteral(SITEPLAN_PROGRAM)).absolutePath();
const QString version = QStringLiteral("siteplan " SITEPLAN_VERSION "\n");

TEST(StartUp, VersionNamesTheFolderThisStartWouldUse)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const struct
    {
        const char *name;
        QStringList arguments;
        const char *variable;
        QString folder;
    } cases[] = {
        { "own folder", { "--version" }, nullptr, programFolder },
        { "variable", { "--version" }, "/srv/sites", QStringLiteral("/srv/sites") },
        { "empty variable", { "-v" }, "", programFolder },
        { "option before variable", { "--version", "--folder", "/srv/mine" }, "/srv/sites",
            QStringLiteral("/srv/mine") },
        { "relative option", { "--folder", "sites", "--version" }, nullptr,
            QDir(work.path()).filePath(QStringLiteral("sites")) },
    };
    for (const auto &c : cases) {
        const Outcome outcome = run(c.arguments, c.variable, work.path());
        EXPECT_EQ(outcome.status, 0) << c.name;
        EXPECT_EQ(outcome.out, version + c.folder + QLatin1Char('\n')) << c.name;
        EXPECT_EQ(outcome.err, QString()) << c.name;
    }
    EXPECT_TRUE(QDir(work.path()).isEmpty()) << "--version creates nothing";
}

TEST(StartUp, HelpListsTheOptionsOnStandardOutput)
{
    const Outcome outcome = run({ QStringLiteral("--help") });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.out.startsWith(QStringLiteral("Usage: "))) << outcome.out.toStdString();
    for (const char *part : { "--folder <dir>", "--version", "SITEPLAN_FOLDER" })
        EXPECT_TRUE(outcome.out.contains(QLatin1String(part))) << part;
    EXPECT_EQ(outcome.err, QString());
}

TEST(StartUp, RefusesAWrongStartWithOneLineAndStatusTwo)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString missing = work.filePath(QStringLiteral("missing"));
    const struct
    {
        const char *name;
        QStringList arguments;
        const char *variable;
        const char *part;
        const char *platform;
    } cases[] = {
        { "unknown option", { "--bogus" }, nullptr, "'bogus'", nullptr },
        { "stray argument", { "Hall" }, nullptr, "'Hall'", nullptr },
        { "option without its folder", { "--folder" }, nullptr, "--folder", nullptr },
        // These pass the command line and stop at the folder, before the window:
        // one that opened would keep the program running past the wait.
        { "missing folder", { "--folder", missing }, nullptr, "does not exist", "offscreen" },
        { "missing variable folder", {}, "/nonexistent/siteplan", "SITEPLAN_FOLDER", "offscreen" },
        // Without any display or platform: the folder is checked before the window
        // system is opened, so Qt never gets to say that there is no display.
        { "missing folder, no display", { "--folder", missing }, nullptr, "does not exist",
            nullptr },
        { "session restore of a missing folder", { "-session", "1234_5", "--folder", missing },
            nullptr, "does not exist", nullptr },
    };
    for (const auto &c : cases) {
        const Outcome outcome = run(c.arguments, c.variable, QString(), c.platform);
        EXPECT_EQ(outcome.status, 2) << c.name;
        EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("siteplan: "))) << c.name;
        EXPECT_TRUE(outcome.err.contains(QLatin1String(c.part)))
            << c.name << ": " << outcome.err.toStdString();
        EXPECT_EQ(outcome.err.count(QLatin1Char('\n')), 1) << c.name << ": one line";
        EXPECT_EQ(outcome.out, QString()) << c.name;
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
}

} // namespace
