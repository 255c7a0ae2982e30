#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The one set of rules by which the configuration readers (UnitConfig.ini,
// Zone.ini and the logger's Highway files HW01.INI / HW02.INI) take their lines
// apart, so that every file is read alike.
//
// Rules, in this order, for every line after the first:
//   1. A line holding "[" or "]" anywhere is a Section line (its text untouched).
//   2. An empty line is Ignored.
//   3. Every TAB is removed.
//   4. A line without "=" is Ignored.
//   5. Key = the text before the first "=", trimmed of spaces and upper-cased;
//      value = the text after that "=" up to, not including, the first "{" of
//      the line, trimmed of spaces ("{" opens a trailing remark). A "{" that
//      stands before the "=" makes the line Malformed: each reader decides
//      (the unit reader stops with a failure, the zone reader skips the line).
// The first line is the Header; the reader checks it with hasHeader().
//
// Use:
//     ConfigLineReader reader(files::readLines(path));   // throws Failure
//     ConfigLine line;
//     while (reader.next(line)) {
//         switch (line.kind) {
//         case ConfigLine::Kind::Header:   if (!line.hasHeader(u"[MY HEADER]")) ...; break;
//         case ConfigLine::Kind::Section:  if (line.isSection(u"[ZONE]")) ...; break;
//         case ConfigLine::Kind::KeyValue: if (line.key == u"ID") ...line.value...; break;
//         case ConfigLine::Kind::Malformed:
//         case ConfigLine::Kind::Ignored:  break;
//         }
//     }
// A file without lines yields nothing, not even a Header.
struct ConfigLine
{
    enum class Kind
    {
        Header,
        Section,
        KeyValue,
        Malformed,
        Ignored
    };

    Kind kind = Kind::Ignored;
    int number = 0; // 1 for the first line of the file
    QString raw; // the line as read, TABs included
    QString key; // KeyValue and Malformed: trimmed, upper-cased
    QString value; // KeyValue: trimmed, without the remark

    // Header: the upper-cased line contains `upperText` (give it in upper case).
    bool hasHeader(QStringView upperText) const;
    // Section: the upper-cased line contains `upperText`, brackets included ("[ZONE]").
    bool isSection(QStringView upperText) const;
};

class ConfigLineReader
{
public:
    explicit ConfigLineReader(QStringList lines);

    // The next line, classified; false at the end of the file.
    bool next(ConfigLine &line);

    // Classifies one line that is not the first of its file.
    static ConfigLine classify(const QString &raw);

private:
    QStringList m_lines;
    int m_index = 0;
};

// Removes leading and trailing spaces (only spaces: other characters count as text).
QString trimSpaces(const QString &text);
