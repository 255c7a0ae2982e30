#pragma once

#include "web/routes.h"
#include "web/snapshot.h"

#include <QString>

namespace webtest {

// Names a page could mistake for markup or a format could mistake for its own syntax,
// and characters beyond Latin-1.
inline const QString kLocation = QStringLiteral("North \"Hall\" <b>&amp;</b>");
inline const QString kZoneName = QString::fromUtf8("Caf\xc3\xa9 \"A\" <script>\\ \xce\xa9\nB");
inline const QString kUnitName = QString::fromUtf8("Door \xe2\x86\x92 <i>1</i>");

// A location of two zones and two units as the window would show them.
inline web::Snapshot fixedSnapshot()
{
    web::Snapshot s;
    s.location = kLocation;
    s.lastReading = QDateTime(QDate(2026, 5, 4), QTime(10, 15, 30), Qt::OffsetFromUTC, 7200);
    s.loggerAnswered = true;
    s.firmware = QStringLiteral("1.08");
    s.checkEverySeconds = 10;
    web::ZoneView inside;
    inside.id = 1;
    inside.name = kZoneName;
    inside.total = 34;
    inside.state = limits::ZoneState::Full;
    inside.levels = { 25, 30, std::nullopt };
    web::ZoneView hall;
    hall.id = 7;
    hall.name = QStringLiteral("Hall");
    hall.lastMinute = true;
    s.zones = { inside, hall };
    s.units = { { 1, kUnitName, 1, 0, QStringLiteral("34"), QStringLiteral("2"), false },
        { 3, QStringLiteral("Store"), 2, 63, QStringLiteral("5"), QString(), true } };
    s.failedQueries = 3;
    s.lastQuerySeconds = 0.25;
    return s;
}

} // namespace webtest
