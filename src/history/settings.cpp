/*
 * Finds the history's INI file, reads it up to a size limit and turns its text into checked
 * settings. iniValue() does the parsing on plain text and knows nothing of files. A missing file
 * or key quietly gives the defaults, while an unreadable file or a bad value gives the defaults
 * together with a problem text.
 */
#include "history/settings.h"

#include "platform/files.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace history {

namespace {

// Larger than any settings file a person writes; a bigger one is not read at all.
constexpr qint64 kMaxFileSize = 64 * 1024;

} // namespace

// The file is read line by line here rather than through QSettings because QSettings
// decodes "@Variant(...)" values into arbitrary Qt types, which a settings file from
// anyone's hand must not be able to ask for.
std::optional<QString> iniValue(const QByteArray &text, QStringView section, QStringView key)
{
    std::optional<QString> value;
    bool inSection = false;
    for (const QByteArray &rawLine : text.split('\n')) {
        // Trimming also removes the carriage return left by Windows line ends.
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Names are compared with their case, ignoring spaces inside the brackets. A header
            // without its closing bracket ends the current section and opens none.
            inSection = line.endsWith(u']') && QStringView(line).sliced(1, line.size() - 2).trimmed() == section;
            continue;
        }
        // The first equals sign splits the line, so a value may contain more of them.
        const qsizetype equals = line.indexOf(u'=');
        if (!inSection || equals < 0 || QStringView(line).first(equals).trimmed() != key)
            continue;
        QString found = line.sliced(equals + 1).trimmed();
        // The length check keeps a lone quote from counting as both the opening and the closing
        // one.
        if (found.size() >= 2 && found.startsWith(u'"') && found.endsWith(u'"'))
            found = found.sliced(1, found.size() - 2);
        value = found;
    }
    return value;
}

Settings readSettings(const QString &programFolder)
{
    const std::optional<QString> path = files::findEntry(programFolder, kSettingsFile);
    if (!path)
        return {};
    return readSettingsFile(*path);
}

QByteArray readSettingsText(const QString &programFolder)
{
    const std::optional<QString> path = files::findEntry(programFolder, kSettingsFile);
    if (!path)
        return {};
    QFile file(*path);
    // An unreadable or oversized file looks the same as a missing one here; only
    // readSettingsFile() reports the difference.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return {};
    return file.read(kMaxFileSize);
}

Settings readSettingsFile(const QString &path)
{
    Settings settings;
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize) {
        settings.problem = QStringLiteral("%1 cannot be read; the defaults are used").arg(name);
        return settings;
    }
    const std::optional<QString> value = iniValue(file.read(kMaxFileSize), u"History", u"MinuteDays");
    // A line "MinuteDays=" does not end here: it gives an empty text, which fails the number check
    // below and is reported.
    if (!value)
        return settings;
    bool isNumber = false;
    const int days = value->toInt(&isNumber);
    // Values out of range are refused, not moved to the nearest limit: 0 and 3661 both leave the
    // default of 62.
    if (isNumber && days >= Settings::kMinMinuteDays && days <= Settings::kMaxMinuteDays) {
        settings.minuteDays = days;
    } else {
        settings.problem
            = QStringLiteral("%1: MinuteDays must be a whole number of days from %2 to %3; %4 is used")
                  .arg(name)
                  .arg(Settings::kMinMinuteDays)
                  .arg(Settings::kMaxMinuteDays)
                  .arg(Settings::kDefaultMinuteDays);
    }
    return settings;
}

} // namespace history
