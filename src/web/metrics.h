#pragma once

#include "web/snapshot.h"

#include <QByteArray>
#include <QDateTime>

namespace web {

// The snapshot in the Prometheus text exposition format 0.0.4, every series labelled
// by the location and, where it has one, the zone or the unit. `now` gives the age of
// the last reading.
QByteArray metricsText(const Snapshot &snapshot, const QDateTime &now);

// A label value as the format writes it: backslash, double quote and line feed escaped.
QByteArray labelValue(const QString &text);

} // namespace web
