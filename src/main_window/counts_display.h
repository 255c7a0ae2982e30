#pragma once

#include "config_store/model.h"

#include <QDateTime>
#include <QString>
#include <cstdint>

// What one sensor marker shows: its two texts and four colours (32-bit colour
// references, red in the low byte).
struct MarkerFace
{
    QString Value1 = QStringLiteral("0");
    QString Value2 = QStringLiteral("0");
    quint32 BackColor1 = 0;
    quint32 ForeColor1 = 0;
    quint32 BackColor2 = 0;
    quint32 ForeColor2 = 0;
};

namespace marker_colors {
constexpr quint32 kNormalBack = 33023; // RGB(255,128,0), orange
constexpr quint32 kNormalFore = 0; // black
constexpr quint32 kStaleBack = 255; // RGB(255,0,0), red
constexpr quint32 kStaleFore = 16777215; // white
constexpr quint32 kCountingBack = 49152; // RGB(0,192,0), green
constexpr quint32 kCountingFore = 16777215; // white
} // namespace marker_colors

// Computes the counts of unit row `row` from its bus's count record, stores the
// corrected day totals and last-interval counts in the row, and brings `face`
// (what the marker showed so far) to what the marker must show now: day totals
// or last-interval counts, orange, red while the bus address is stale, green
// once a channel counts.
//
// Throws Failure (say "Subscript out of range" for an Address above 64); `face`
// then holds what was done up to that point.
void ShowUnitCounts(Model &model, int row, bool dayTotals, MarkerFace &face);

// "Last update: " with the day as dd-MM-yyyy and the time as HH:mm (24-hour clock).
QString LastUpdateText(const QDateTime &when);
