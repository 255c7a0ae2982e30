// Arbitrary text as a number from a file: every conversion either gives a value
// inside its target's range or raises Failure, never anything else; a number read is
// the value QString's conversion gives.
#include "fuzz_support.h"
#include "platform/checked.h"

#include <cmath>
#include <limits>

namespace {

template <typename T, typename Convert> void expectInRange(const QString &text, Convert convert)
{
    try {
        const T value = convert(text);
        const double exact = checked::roundHalfEven(checked::parseNumber(text));
        FUZZ_EXPECT(static_cast<double>(value) == exact);
    } catch (const Failure &failure) {
        FUZZ_EXPECT(
            failure.description() == u"Overflow" || failure.description() == u"Type mismatch");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromLatin1(fuzzBytes(data, size));
    try {
        const double value = checked::parseNumber(text);
        FUZZ_EXPECT(std::isfinite(value));
        // Whole numbers are added up by hand: the value is still the one QString reads.
        bool ok = false;
        FUZZ_EXPECT(value == text.trimmed().toDouble(&ok) && ok);
    } catch (const Failure &) { }
    expectInRange<std::uint8_t>(text, [](const QString &t) { return checked::toByte(t); });
    expectInRange<std::int16_t>(text, [](const QString &t) { return checked::toInt16(t); });
    expectInRange<std::int32_t>(text, [](const QString &t) { return checked::toInt32(t); });
    try {
        (void)checked::toBool(text);
    } catch (const Failure &) { }
    return 0;
}
