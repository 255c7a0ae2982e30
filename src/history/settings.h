#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace history {

// The history's own settings, kept in siteplan-history.ini in the program folder
// (INI format; the configuration files of the locations are not touched):
//
//   [History]
//   MinuteDays=62
//
// MinuteDays: how many days, today included, keep every reading; older days keep
// their hourly summaries only.
struct Settings
{
    static constexpr int kDefaultMinuteDays = 62;
    static constexpr int kMinMinuteDays = 1;
    static constexpr int kMaxMinuteDays = 3660;

    int minuteDays = kDefaultMinuteDays;
    // Why a value from the file was not taken; empty when all is well.
    QString problem;
};

inline const QString kSettingsFile = QStringLiteral("siteplan-history.ini");

// The settings in the program folder's siteplan-history.ini (found whatever its
// case); the defaults when there is none.
Settings readSettings(const QString &programFolder);

// The settings in the INI file `path`. A value that is missing keeps its default; one
// that is no whole number in its range keeps the default and says so in `problem`.
Settings readSettingsFile(const QString &path);

// The text of the program folder's siteplan-history.ini, which other parts of the
// program keep their own sections in; empty when there is none or it cannot be read.
QByteArray readSettingsText(const QString &programFolder);

// The value of `key` in `[section]` of INI text as QSettings writes a plain string:
// the last one given wins, surrounding quotes are dropped; empty when not given.
std::optional<QString> iniValue(const QByteArray &text, QStringView section, QStringView key);

} // namespace history
