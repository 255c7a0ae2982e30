#pragma once

#include "web/snapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>

namespace web {

// The status document of the web API (version 1), every name a JSON string. Its field
// names are an interface: a change that is not an addition gets a new version in the path.
QJsonObject statusObject(const Snapshot &snapshot);
QByteArray statusJson(const Snapshot &snapshot);

// `at` as ISO 8601 with its UTC offset always written out ("+02:00", "+00:00").
QString isoWithOffset(const QDateTime &at);

} // namespace web
