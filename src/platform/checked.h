#pragma once

#include "platform/failure.h"

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

// Checked conversions from text and checked table access. A value that is not a
// number is Failure::typeMismatch(); one outside the target's range is
// Failure::overflow(); an index outside a table is Failure::subscriptOutOfRange().
// Nothing here wraps silently.
namespace checked {

// Nearest whole number, an exact half going to the even neighbour (2.5 -> 2, 3.5 -> 4).
double roundHalfEven(double value);

// Decimal number text: optional surrounding spaces, optional sign, digits with an
// optional fraction. A fraction is rounded half to even before the range check.
double parseNumber(const QString &text);

std::uint8_t toByte(const QString &text);
std::int16_t toInt16(const QString &text);
std::int32_t toInt32(const QString &text);

// "true"/"false" in any case, or a number (0 is false).
bool toBool(const QString &text);

// Range checks for values that are already numbers.
std::uint8_t toByte(double value);
std::int16_t toInt16(double value);
std::int32_t toInt32(double value);

template <typename T, std::size_t N>
T &at(std::array<T, N> &table, long long index)
{
    if (index < 0 || static_cast<unsigned long long>(index) >= N)
        throw Failure::subscriptOutOfRange();
    return table[static_cast<std::size_t>(index)];
}

template <typename T, std::size_t N>
const T &at(const std::array<T, N> &table, long long index)
{
    if (index < 0 || static_cast<unsigned long long>(index) >= N)
        throw Failure::subscriptOutOfRange();
    return table[static_cast<std::size_t>(index)];
}

} // namespace checked
