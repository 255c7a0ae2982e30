#include "dialogs/dialog_support.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

// Each character the 8-bit files cannot keep is named once, as typed; one beyond the
// 16-bit range (a pair of UTF-16 units) is named whole.
TEST(Latin1Refusal, NamesEachCharacterThatDoesNotFitOnce)
{
    const char *tail = ": the configuration files keep only Latin-1 (Western European) characters!";
    const struct
    {
        const char *text, *named; // named: nullptr when the text fits
    } cases[] = {
        { "Café Øst ÿ", nullptr }, // all Latin-1
        { "", nullptr },
        { "Łódź", "\"Ł\" or \"ź\"" },
        { "Łęż Ł", "\"Ł\", \"ę\" or \"ż\"" },
        { "Gate 🚪", "\"🚪\"" },
    };
    for (const auto &c : cases) {
        const QString refusal
            = latin1Refusal(QString::fromUtf8(c.text), QStringLiteral("The IP address"));
        if (!c.named)
            EXPECT_EQ(refusal, QString()) << c.text;
        else
            EXPECT_EQ(refusal,
                QStringLiteral("The IP address cannot hold ") + QString::fromUtf8(c.named)
                    + QString::fromLatin1(tail))
                << c.text;
    }
}

TEST(NameRefusal, SectionAndRemarkMarksComeFirst)
{
    EXPECT_EQ(nameRefusal(QStringLiteral("Hall [\u0141]"), QStringLiteral("zone")),
        QStringLiteral("A zone name cannot hold \"[\", \"]\" or \"{\"!"));
    EXPECT_EQ(nameRefusal(QStringLiteral("\u0141ab"), QStringLiteral("zone")),
        QStringLiteral("A zone name cannot hold \"\u0141\": the configuration files keep only "
                       "Latin-1 (Western European) characters!"));
    EXPECT_EQ(
        nameRefusal(QStringLiteral("Hall (east) & caf\u00E9"), QStringLiteral("zone")), QString());
}

} // namespace
