/*
 * Splits configuration lines into kind, key and value. The reader hands out its lines in order,
 * treating the first as the header and passing the others to classify(), which keeps no state
 * between lines.
 */
#include "config_store/config_lines.h"

namespace {

// The result is a view into the caller's text and must not outlive it; text of spaces alone gives
// an empty view.
QStringView trimmedOfSpaces(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.sliced(start, end - start);
}

} // namespace

QString trimSpaces(const QString &text)
{
    return trimmedOfSpaces(text).toString();
}

bool ConfigLine::hasHeader(QStringView upperText) const
{
    return raw.toUpper().contains(upperText);
}

bool ConfigLine::isSection(QStringView upperText) const
{
    return raw.toUpper().contains(upperText);
}

ConfigLineReader::ConfigLineReader(QStringList lines)
    : m_lines(std::move(lines))
{ }

bool ConfigLineReader::next(ConfigLine &line)
{
    if (m_index >= m_lines.size())
        return false;
    const QString &raw = m_lines.at(m_index);
    // The first line bypasses classify(), where its brackets would make it a Section.
    if (m_index == 0) {
        line = ConfigLine {};
        line.kind = ConfigLine::Kind::Header;
        line.raw = raw;
    } else {
        line = classify(raw);
    }
    ++m_index;
    line.number = m_index;
    return true;
}

ConfigLine ConfigLineReader::classify(const QString &raw)
{
    ConfigLine line;
    line.raw = raw;
    if (raw.contains(QLatin1Char('[')) || raw.contains(QLatin1Char(']'))) {
        line.kind = ConfigLine::Kind::Section;
        return line;
    }
    if (raw.isEmpty())
        return line;
    // Read through views: a file of a few thousand lines is read at every start, and
    // each copy of a part of a line is an allocation.
    QString withoutTabs;
    // The view may point into withoutTabs, which is therefore declared outside the branch.
    QStringView text = raw;
    if (raw.contains(QLatin1Char('\t'))) {
        withoutTabs = raw;
        withoutTabs.remove(QLatin1Char('\t'));
        text = withoutTabs;
    }
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0)
        return line;
    // Set before the remark check, so a Malformed line still carries its key, while its value
    // stays empty.
    line.key = trimmedOfSpaces(text.first(equals)).toString().toUpper();
    const qsizetype remark = text.indexOf(QLatin1Char('{'));
    if (remark >= 0 && remark < equals) {
        line.kind = ConfigLine::Kind::Malformed;
        return line;
    }
    // A remark before the "=" has already returned, so the length below is never negative. "Id = 7
    // {main}" has "=" at 3 and "{" at 7: three characters from 4 on, trimmed to "7".
    const qsizetype valueEnd = remark >= 0 ? remark : text.size();
    line.value = trimmedOfSpaces(text.sliced(equals + 1, valueEnd - equals - 1)).toString();
    line.kind = ConfigLine::Kind::KeyValue;
    return line;
}
