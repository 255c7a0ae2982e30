#include "history/settings.h"

#include "platform/files.h"

#include <QFileInfo>
#include <QSettings>

namespace history {

Settings readSettings(const QString &programFolder)
{
    const std::optional<QString> path = files::findEntry(programFolder, kSettingsFile);
    if (!path)
        return {};
    return readSettingsFile(*path);
}

Settings readSettingsFile(const QString &path)
{
    Settings settings;
    const QString name = QFileInfo(path).fileName();
    const QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) {
        settings.problem = QStringLiteral("%1 cannot be read; the defaults are used").arg(name);
        return settings;
    }
    const QVariant value = file.value(QStringLiteral("History/MinuteDays"));
    if (!value.isValid())
        return settings;
    // QSettings hands a list for a value with commas; only one plain number is taken.
    bool isNumber = false;
    const int days = value.typeId() == QMetaType::QString
        ? value.toString().trimmed().toInt(&isNumber)
        : 0;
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
