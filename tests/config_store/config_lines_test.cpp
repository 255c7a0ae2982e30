/*
 * Checks the line rules on which the ini readers are built. ConfigLineReader::classify judges one
 * line by itself, while next() hands out the lines of a list in order, numbers them and treats the
 * first as the header whatever it holds. A caller passes the same ConfigLine to next() until it
 * returns false, then looks at kind before using key or value.
 */
#include "config_store/config_lines.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using Kind = ConfigLine::Kind;

// A raw line and its expected parts. Keys are expected in upper case; both parts are empty for a
// Section or Ignored line.
struct ClassifyCase
{
    const char *raw;
    Kind kind;
    const char *key;
    const char *value;
};

TEST(ConfigLines, ClassifiesLinesByTheSharedRules)
{
    // The order of the rules shows in the rows. A bracket anywhere makes a Section, even after
    // "Name="; without "=" the line is ignored; tabs vanish even inside a word; the first "="
    // splits, so "Name=a=b" gives "a=b". A "{" cuts off the rest of a value, but before the "=" it
    // makes the line Malformed, with the whole left side kept as the key.
    const std::vector<ClassifyCase> cases = {
        { "[Location]", Kind::Section, "", "" },
        { "Name=Gate [north]", Kind::Section, "", "" },
        { "x]", Kind::Section, "", "" },
        { "", Kind::Ignored, "", "" },
        { "no equals sign", Kind::Ignored, "", "" },
        { "\t", Kind::Ignored, "", "" },
        { "Name=Gate", Kind::KeyValue, "NAME", "Gate" },
        { "  sensorType  =  2  ", Kind::KeyValue, "SENSORTYPE", "2" },
        { "Name=Gate {main entrance}", Kind::KeyValue, "NAME", "Gate" },
        { "Name=Ga\tte", Kind::KeyValue, "NAME", "Gate" },
        { "\tID\t=\t7\t", Kind::KeyValue, "ID", "7" },
        { "Name=a=b", Kind::KeyValue, "NAME", "a=b" },
        { "Name=", Kind::KeyValue, "NAME", "" },
        { "=value", Kind::KeyValue, "", "value" },
        { "Name={all remark}", Kind::KeyValue, "NAME", "" },
        { "Name{remark}=Gate", Kind::Malformed, "NAME{REMARK}", "" },
    };
    for (const ClassifyCase &c : cases) {
        const ConfigLine line = ConfigLineReader::classify(QString::fromLatin1(c.raw));
        EXPECT_EQ(line.kind, c.kind) << c.raw;
        EXPECT_EQ(line.key, QString::fromLatin1(c.key)) << c.raw;
        EXPECT_EQ(line.value, QString::fromLatin1(c.value)) << c.raw;
        // raw stays as it was read, with its tabs, remarks and case, whatever was cut from key and
        // value.
        EXPECT_EQ(line.raw, QString::fromLatin1(c.raw)) << c.raw;
    }
}

TEST(ConfigLines, OnlySpacesAreTrimmedAndValuesKeepTheirCase)
{
    // A no-break space counts as white space for QString::trimmed(), which would remove it. It has
    // to survive here while the plain space after it goes.
    const QString nbsp = QString::fromLatin1("\xA0");
    const ConfigLine line = ConfigLineReader::classify(
        QStringLiteral("name = Caf") + QChar(0xE9) + nbsp + QStringLiteral(" "));
    EXPECT_EQ(line.value, QStringLiteral("Caf") + QChar(0xE9) + nbsp);
    EXPECT_EQ(trimSpaces(QStringLiteral("  a b  ")), QStringLiteral("a b"));
}

TEST(ConfigLines, ReaderYieldsTheHeaderFirstThenNumberedClassifiedLines)
{
    ConfigLineReader reader({ "[VXQsiteplan zoneconfiguration]", "", "[Zone]", "ID=1" });
    std::vector<ConfigLine> lines;
    ConfigLine line;
    while (reader.next(line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].kind, Kind::Header);
    EXPECT_TRUE(lines[0].hasHeader(u"[VXQSITEPLAN ZONECONFIGURATION]"));
    EXPECT_EQ(lines[1].kind, Kind::Ignored);
    EXPECT_EQ(lines[2].kind, Kind::Section);
    EXPECT_TRUE(lines[2].isSection(u"[ZONE]"));
    EXPECT_FALSE(lines[2].isSection(u"[LOCATION]"));
    EXPECT_EQ(lines[3].kind, Kind::KeyValue);
    EXPECT_EQ(lines[3].number, 4);

    // An empty list has no header either: the very first next() returns false.
    ConfigLineReader empty({});
    EXPECT_FALSE(empty.next(line));
}

TEST(ConfigLines, HeaderCheckIgnoresCaseAndSurroundingText)
{
    // The text searched for has no closing bracket, so "HW01]" and "hw2 yy" both match. The
    // opening bracket is part of it, which is why the third text below fails.
    const auto header = [](const char *text) {
        ConfigLineReader reader({ QString::fromLatin1(text) });
        ConfigLine line;
        reader.next(line);
        return line.hasHeader(u"[DATALOGGER CONFIGURATION HW");
    };
    EXPECT_TRUE(header("[Datalogger Configuration HW01]"));
    EXPECT_TRUE(header("xx [datalogger configuration hw2 yy"));
    EXPECT_FALSE(header("Datalogger Configuration HW01"));
    // The first line is never a section or a key, even when it looks like one.
    ConfigLineReader reader({ "ID=4" });
    ConfigLine line;
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line.kind, Kind::Header);
    EXPECT_TRUE(line.key.isEmpty());
}
