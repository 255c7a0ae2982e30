/*
 * Checks that the history settings come from siteplan-history.ini in the given folder, and that
 * whatever cannot be used gives the default together with a message. Each case writes a real file
 * into a fresh temporary folder and reads it back through readSettings, so parsing, range check
 * and file lookup are tested together.
 */
#include "history/settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using history::Settings;

TEST(HistorySettings, MinuteDaysAreTakenOnlyInTheirRange)
{
    // One text serves all refused values, whether out of range, not whole or not a number.
    const QString refused = QStringLiteral(
        "siteplan-history.ini: MinuteDays must be a whole number of days from 1 to 3660; 62 is used");
    struct Case
    {
        const char *ini;
        int days;
        bool problem;
    };
    // A missing file entry is no problem, but an empty value is. In a repeated key the last one
    // counts (9, then 12 gives 12), and a key in another section changes nothing.
    const Case cases[] = {
        { "[History]\r\nMinuteDays=30\r\n", 30, false },
        { "[History]\nMinuteDays = 7\n", 7, false },
        { "[History]\nMinuteDays=1\n", 1, false },
        { "[History]\nMinuteDays=3660\n", 3660, false },
        { "", 62, false },
        { "[History]\n", 62, false },
        { "[Other]\nMinuteDays=5\n", 62, false },
        { "[History]\nMinuteDays=0\n", 62, true },
        { "[History]\nMinuteDays=3661\n", 62, true },
        { "[History]\nMinuteDays=-5\n", 62, true },
        { "[History]\nMinuteDays=ten\n", 62, true },
        { "[History]\nMinuteDays=7.5\n", 62, true },
        { "[History]\nMinuteDays=\n", 62, true },
        { "[History]\nMinuteDays=99999999999999999999\n", 62, true },
        { "[History]\nMinuteDays=5, 6\n", 62, true },
        { "; kept by IT\n[History]\nMinuteDays=\"21\"\n", 21, false },
        { "[History]\nMinuteDays=9\nMinuteDays=12\n", 12, false },
        { "[History]\nMinuteDays=9\n[Other]\nMinuteDays=12\n", 9, false },
        // A typed value is refused as it stands, never decoded.
        { "[History]\nMinuteDays=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x7)\n", 62, true },
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("siteplan-history.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.ini);
        // Closed first, so that the buffered text is on disk when readSettings opens the file by
        // name.
        file.close();
        const Settings settings = history::readSettings(dir.path());
        EXPECT_EQ(settings.minuteDays, c.days) << c.ini;
        EXPECT_EQ(settings.problem, c.problem ? refused : QString()) << c.ini;
    }
}

TEST(HistorySettings, AFileTooLargeForSettingsIsNotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("siteplan-history.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[History]\nMinuteDays=14\n");
    // The setting before the padding is valid and differs from the default, so getting the default
    // shows that the size alone ruled the file out.
    file.write(QByteArray(100 * 1024, ';'));
    file.close();
    const Settings settings = history::readSettings(dir.path());
    EXPECT_EQ(settings.minuteDays, Settings::kDefaultMinuteDays);
    EXPECT_EQ(settings.problem, QStringLiteral("siteplan-history.ini cannot be read; the defaults are used"));
}

TEST(HistorySettings, TheFileIsFoundWhateverItsCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // With no file in the folder the default applies.
    EXPECT_EQ(history::readSettings(dir.path()).minuteDays, Settings::kDefaultMinuteDays);
    QFile file(dir.filePath(QStringLiteral("SITEPLAN-HISTORY.INI")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[History]\nMinuteDays=14\n");
    file.close();
    EXPECT_EQ(history::readSettings(dir.path()).minuteDays, 14);
}

} // namespace
