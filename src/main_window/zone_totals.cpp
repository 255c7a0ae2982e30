/*
 * Computes a zone's signed 32-bit total from the unit table. ZoneTotal finds each entry's unit row
 * through GetRow, picks a side from the entry's letter or the unit's sensor type, and folds the
 * value into one running total. Plus entries go before minus entries and each step is
 * range-checked, so an intermediate overflow throws even if a later entry would bring the total
 * back.
 */
#include "main_window/zone_totals.h"

#include "platform/checked.h"

namespace {

enum class Side
{
    A,
    B,
    None
};

// The match is case-sensitive: "a" or an empty letter gives None. Callers must filter None out
// before valueOf(), which reads anything but A as B.
Side sideOf(const QString &letter)
{
    if (letter == QLatin1String("A") || letter == QLatin1String("C"))
        return Side::A;
    if (letter == QLatin1String("B") || letter == QLatin1String("D"))
        return Side::B;
    return Side::None;
}

std::int32_t valueOf(const UnitRecord &unit, Side side, bool day)
{
    if (side == Side::A)
        return day ? unit.CountA : unit.LastA;
    return day ? unit.CountB : unit.LastB;
}

std::int32_t add(std::int32_t total, std::int32_t value)
{
    std::int32_t result = 0;
    if (__builtin_add_overflow(total, value, &result))
        throw Failure::overflow();
    return result;
}

std::int32_t subtract(std::int32_t total, std::int32_t value)
{
    std::int32_t result = 0;
    if (__builtin_sub_overflow(total, value, &result))
        throw Failure::overflow();
    return result;
}

} // namespace

std::int16_t GetRow(const Model &model, const std::int16_t &ID)
{
    for (int i = 0; i < kUnitRows; ++i) {
        if (model.Units[std::size_t(i)].ID == ID)
            return std::int16_t(i);
    }
    return -1;
}

std::int32_t ZoneTotal(const Model &model, int zone)
{
    const ZoneRecord &z = checked::at(model.Zones, zone);
    const bool day = checked::parseNumber(z.CType) == 0.0;
    std::int32_t total = 0;

    // Slot 0 holds the number of entries, so they start at 1; a count of zero or less skips the
    // loop.
    const int plusCount = z.PlusUnit[0];
    for (int j = 1; j <= plusCount; ++j) {
        const std::int16_t r = GetRow(model, checked::at(z.PlusUnit, j));
        if (r < 0)
            continue;
        const UnitRecord &unit = model.Units[std::size_t(r)];
        const QString &letter = checked::at(z.PlusChannel, j);
        switch (unit.SensorType) {
        case 0:
            if (sideOf(letter) != Side::None)
                total = add(total, valueOf(unit, sideOf(letter), day));
            break;
        case 1:
            total = add(total, valueOf(unit, Side::A, day));
            break;
        // A count of 5 adds 2 to a total of 0 (2.5 goes to 2) but 3 to a total of 1 (3.5 goes to
        // 4).
        case 2:
            // Rounded on the running total, so an odd count's half depends on
            // what was summed before it.
            total = checked::toInt32(double(total) + double(valueOf(unit, Side::A, day)) / 2.0);
            break;
        default:
            break;
        }
    }

    const int minusCount = z.MinusUnit[0];
    for (int j = 1; j <= minusCount; ++j) {
        const std::int16_t r = GetRow(model, checked::at(z.MinusUnit, j));
        if (r < 0)
            continue;
        const UnitRecord &unit = model.Units[std::size_t(r)];
        const Side side = sideOf(checked::at(z.MinusChannel, j));
        if (side != Side::None)
            total = subtract(total, valueOf(unit, side, day));
    }
    return total;
}
