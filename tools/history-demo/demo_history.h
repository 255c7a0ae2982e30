#pragma once

#include "config_store/model.h"
#include "limits/zone_rule.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>

// A week of a visitor site as its logger would have counted it, for the demo's
// count history.
//
// The site opens 09:00 to 18:00 from Monday to Saturday and 11:00 to 17:00 on
// Sunday, with fewer visitors on Sunday and more towards the weekend, and a peak
// around lunch. People come in at random (at a rate that follows the hour), stay
// some forty minutes and have all left by closing time. The monitor reads the logger
// once a minute, day and night: outside opening hours the logger still answers and
// its counts stand still. Its counters are day totals, so they start again from zero
// at local midnight.
namespace demohistory {

// People per minute arriving at a unit of weight 1 at local `time` on `day`; 0 when
// the site is closed.
double arrivalsPerMinute(const QDate &day, const QTime &time);

// Whether the site is open at local `time` on `day`.
bool isOpen(const QDate &day, const QTime &time);

struct FillResult
{
    std::int64_t readings = 0;
    QString error; // empty when all were written
};

// Writes readings `step` seconds apart (a minute, as the monitor reads), from local
// midnight of `first` up to `until` included, for the units and zones in `model` (a
// location as read from its files), into the history in `locationFolder`. The same
// `seed` gives the same counts. Counts, corrections and zone totals are worked out as
// the main window shows them. The history is written without waiting for the disk
// (Store::Durability::WhenTheSystemWrites): it is a new one, of no value until
// complete.
//
// Zones with levels in `limits` get the changes of their state recorded too, judged by
// the monitor's own rule at every reading as at a tick of the window.
FillResult fill(Model &model, const QString &locationFolder, const QDate &first,
    const QDateTime &until, std::uint32_t seed, int step = 60,
    const limits::LocationLimits &limits = {});

} // namespace demohistory
