#pragma once

#include "limits/zone_rule.h"

#include <QString>
#include <QStringList>

struct Model;

namespace limits {

// ZoneLimits.ini in the location folder: the location's limits, a file of the
// program's own beside the three configuration files, whose formats stay as they are.
//
//   [Siteplan zone limits]
//
//   [Location]
//   HoldSeconds=0
//   CheckEverySeconds=60
//
//   [Zone]
//   ID=1
//   Name=Inside now        (for the reader of the file; the ID is what counts)
//   WarnAt=25
//   FullAt=30
//   ResumeAt=27            (optional: one below FullAt when missing)
//
// Read leniently: an unknown key, a number that is not a whole number in its range, a
// zone without an ID or with levels that contradict each other is skipped, and the
// first such line is told in `problem` (with how many more there were). Written whole
// after a copy to ZoneLimits.bak, like the configuration files.
inline const QString kLimitsFile = QStringLiteral("ZoneLimits.ini");
inline const QString kLimitsBackup = QStringLiteral("ZoneLimits.bak");

struct LimitsRead
{
    LocationLimits limits;
    QString problem; // empty when every line was taken
};

// The limits in the lines of a ZoneLimits.ini.
LimitsRead parseLimitsLines(const QStringList &lines);
// The lines of a ZoneLimits.ini holding `limits`; `zoneName` gives each zone's name.
QStringList limitsLines(const LocationLimits &limits, const Model &model);

// The limits of the location in `folder` (none without a file; a file that cannot be
// read is a problem and gives none).
LimitsRead readLimits(const QString &folder);
// Replaces the folder's ZoneLimits.ini; throws Failure when it cannot be written.
void writeLimits(const QString &folder, const LocationLimits &limits, const Model &model);

// The limits without the zones that `model` no longer has (by ID); written back only
// when some were dropped. True when the file was rewritten.
bool dropRemovedZones(const QString &folder, const Model &model); // throws Failure

} // namespace limits
