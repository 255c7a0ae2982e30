/*
 * Turns text and doubles into range-checked numbers, throwing Failure where a value does not fit.
 * Text goes through parseNumber to a double, then inRange rounds it with roundHalfEven and
 * compares it with the target type's limits; values that are already doubles join at inRange.
 * toBool tries its two words first and then falls back on parseNumber.
 */
#include "platform/checked.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace checked {

double roundHalfEven(double value)
{
    // NaN has to stop here: it would pass both range comparisons in inRange and reach the cast.
    if (!std::isfinite(value))
        throw Failure::overflow();
    const double floorValue = std::floor(value);
    const double diff = value - floorValue;
    if (diff < 0.5)
        return floorValue;
    if (diff > 0.5)
        return floorValue + 1.0;
    // Only an exact half gets here. For -2.5 the floor is -3, which is odd, so the result is -2.
    return std::fmod(floorValue, 2.0) == 0.0 ? floorValue : floorValue + 1.0;
}

double parseNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        throw Failure::typeMismatch();
    int i = 0;
    const bool negative = t[i] == QLatin1Char('-');
    if (t[i] == QLatin1Char('+') || negative)
        ++i;
    bool digits = false;
    bool point = false;
    // A whole number of up to 15 digits (the files' numbers as a rule) is added up here
    // exactly; anything else is left to QString's conversion.
    constexpr int kExactDigits = 15;
    std::int64_t whole = 0;
    int wholeDigits = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = true;
            if (!point && ++wholeDigits <= kExactDigits)
                whole = whole * 10 + (c.unicode() - u'0');
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            throw Failure::typeMismatch();
        }
    }
    if (!digits)
        throw Failure::typeMismatch();
    if (!point && wholeDigits <= kExactDigits)
        return negative ? -double(whole) : double(whole);
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw Failure::overflow();
    return value;
}

template <typename T>
static T inRange(double value)
{
    // Rounding comes before the check: as a byte, 255.4 passes as 255, while 255.5 becomes 256 and
    // throws.
    const double r = roundHalfEven(value);
    if (r < static_cast<double>(std::numeric_limits<T>::min())
        || r > static_cast<double>(std::numeric_limits<T>::max()))
        throw Failure::overflow();
    return static_cast<T>(r);
}

std::uint8_t toByte(double value) { return inRange<std::uint8_t>(value); }
std::int16_t toInt16(double value) { return inRange<std::int16_t>(value); }
std::int32_t toInt32(double value) { return inRange<std::int32_t>(value); }

std::uint8_t toByte(const QString &text) { return toByte(parseNumber(text)); }
std::int16_t toInt16(const QString &text) { return toInt16(parseNumber(text)); }
std::int32_t toInt32(const QString &text) { return toInt32(parseNumber(text)); }

bool toBool(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // The number is not rounded, so "0.4" is true; empty text throws a type mismatch.
    return parseNumber(t) != 0.0;
}

} // namespace checked
