/*
 * Turns the stored counter record of a unit into the two texts and four colours of its marker. The
 * unit row names the table (Highway), the record in it (Address) and the counter behind each of
 * the two fields. The computed counts go back into the row as well as into the face, so a call
 * changes the model even when only the display mode differs.
 */
#include "main_window/counts_display.h"

#include "platform/checked.h"

#include <QLocale>

namespace {

// Any k other than 1 to 3 reads counter 4, so the caller must check the range first.
std::int32_t counter(const CountRecord &r, int k)
{
    switch (k) {
    case 1:
        return r.Counter1;
    case 2:
        return r.Counter2;
    case 3:
        return r.Counter3;
    default:
        return r.Counter4;
    }
}

std::int32_t previous(const CountRecord &r, int k)
{
    switch (k) {
    case 1:
        return r.Previous1;
    case 2:
        return r.Previous2;
    case 3:
        return r.Previous3;
    default:
        return r.Previous4;
    }
}

// Judges the text on display, so the chosen count type decides whether a channel counts as active.
bool showsPositiveNumber(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok && value > 0;
}

} // namespace

void ShowUnitCounts(Model &model, int row, bool dayTotals, MarkerFace &face)
{
    using namespace marker_colors;
    UnitRecord &unit = checked::at(model.Units, row);

    // Reset before the wiring check, so an unwired unit shows 0 twice.
    face.Value1 = QStringLiteral("0");
    face.Value2 = QStringLiteral("0");
    bool counting = false;

    const std::array<CountRecord, kCountRows> *table = nullptr;
    if (unit.Highway == 1)
        table = &model.CountsHW1;
    else if (unit.Highway == 2)
        table = &model.CountsHW2;
    else
        return; // not wired: the marker keeps its colours, the row its values

    const CountRecord &r = checked::at(*table, unit.Address);
    const bool stale = r.Stale == 5;
    face.BackColor1 = stale ? kStaleBack : kNormalBack;
    face.ForeColor1 = stale ? kStaleFore : kNormalFore;
    face.BackColor2 = stale ? kStaleBack : kNormalBack;
    face.ForeColor2 = stale ? kStaleFore : kNormalFore;

    // A channel number outside 1 to 4 leaves the text at 0 and the row's stored counts as they
    // were.
    const auto channel = [&](int k, std::int32_t &day, std::int32_t &last, QString &text) {
        if (k < 1 || k > 4)
            return;
        // Held as double so that the difference and the product cannot overflow 32 bits before the
        // checked conversion.
        const double c = counter(r, k);
        const double p = previous(r, k);
        // The correction follows the counter: counters 1 and 3 take Cor1, 2 and 4 Cor2.
        const double q = (k == 1 || k == 3) ? unit.Cor1 : unit.Cor2;
        if (unit.SensorType == 2) {
            // A counter of 0 keeps the channel's stored values.
            if (c != 0) {
                // With c = 50, p = 40 and q = 100, day becomes 25 and last 5; the other branch
                // gives 50 and 10.
                day = checked::toInt32(c * q / 200);
                last = checked::toInt32((c - p) * q / 200);
                text = QString::number(dayTotals ? day : last);
            }
        } else {
            day = checked::toInt32(c * q / 100);
            last = checked::toInt32((c - p) * q / 100);
            text = QString::number(dayTotals ? day : last);
        }
        if (showsPositiveNumber(text))
            counting = true;
    };
    channel(unit.ChannelA, unit.CountA, unit.LastA, face.Value1);
    channel(unit.ChannelB, unit.CountB, unit.LastB, face.Value2);

    // Once one channel counts, every channel that shows anything turns green,
    // a negative last-interval count included.
    if (!stale && counting) {
        if (face.Value1 != QStringLiteral("0")) {
            face.BackColor1 = kCountingBack;
            face.ForeColor1 = kCountingFore;
        }
        if (face.Value2 != QStringLiteral("0")) {
            face.BackColor2 = kCountingBack;
            face.ForeColor2 = kCountingFore;
        }
    }

    // Reached only when both channels converted without a Failure; otherwise the row keeps its
    // earlier TX and RX.
    unit.TX = r.TX;
    unit.RX = r.RX;
}

QString LastUpdateText(const QDateTime &when)
{
    return QStringLiteral("Last update: ")
        + QLocale::c().toString(when, QStringLiteral("dd-MM-yyyy HH:mm"));
}
