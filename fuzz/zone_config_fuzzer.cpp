// Arbitrary bytes as Zone.ini: at most 25 zones and 100 entries per list, channel
// letters A to D only, and at most one message.
#include "config_store/config_store.h"
#include "fuzz_support.h"
#include "platform/files.h"

namespace {

void expectEntries(const std::array<std::int16_t, kMaxZoneEntries + 1> &units,
    const std::array<QString, kMaxZoneEntries + 1> &channels)
{
    // Element 0 of units holds the number of entries; the entries themselves sit at 1 to count, so
    // element 0 of channels stays empty.
    const int count = units[0];
    FUZZ_EXPECT(count >= 0 && count <= kMaxZoneEntries);
    FUZZ_EXPECT(channels[0].isEmpty());
    for (int j = 1; j <= count; ++j) {
        const QString &channel = channels[static_cast<std::size_t>(j)];
        FUZZ_EXPECT(channel.isEmpty()
            || (channel.size() == 1 && channel.at(0) >= u'A' && channel.at(0) <= u'D'));
    }
    // A full list has no element after its last: with count equal to kMaxZoneEntries, count + 1
    // would index past the end of both arrays.
    if (count < kMaxZoneEntries) {
        const auto next = static_cast<std::size_t>(count + 1);
        FUZZ_EXPECT(channels[next].isEmpty() && units[next] == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QStringList lines = files::splitLines(fuzzBytes(data, size));
    // Kept from one input to the next, so the blank row expected below must hold even where an
    // earlier, longer input had filled that row.
    static Model model;
    QuietMessages messages;
    QuietStoreView view;
    ConfigStore store(model, messages, view, QString());

    store.readZoneConfigLines(lines);

    FUZZ_EXPECT(model.ZoneCount >= 0 && model.ZoneCount <= kMaxZones);
    FUZZ_EXPECT(messages.count <= 1);
    // Rows past ZoneCount + 1 are never reached by the reader.
    for (int z = 0; z <= model.ZoneCount + 1; ++z) {
        const ZoneRecord &zone = model.Zones[static_cast<std::size_t>(z)];
        expectEntries(zone.PlusUnit, zone.PlusChannel);
        expectEntries(zone.MinusUnit, zone.MinusChannel);
        // The row after the last zone must be blank: with ZoneCount 3, rows 0 to 3 may hold data
        // and row 4 may not.
        if (z > model.ZoneCount)
            FUZZ_EXPECT(zone.ID == 0 && zone.Name.isEmpty() && zone.PlusUnit[0] == 0
                && zone.MinusUnit[0] == 0);
    }
    return 0;
}
