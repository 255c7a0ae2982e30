// Arbitrary bytes as UnitConfig.ini: the reader keeps the unit table in its
// bounds, says false exactly when it showed why, and never fails otherwise.
#include "config_store/config_store.h"
#include "fuzz_support.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QStringList lines = files::splitLines(fuzzBytes(data, size));
    static Model model;
    ResetUnits(model);
    QuietMessages messages;
    QuietStoreView view;
    ConfigStore store(model, messages, view, QString());

    const bool read = store.readUnitConfigLines(lines);

    FUZZ_EXPECT(model.UnitCount >= 0 && model.UnitCount < kUnitRows);
    FUZZ_EXPECT(messages.count == (read ? 0 : 1));
    if (!lines.isEmpty() && !lines.first().toUpper().contains(u"VXQSITEPLAN"))
        FUZZ_EXPECT(!read && model.UnitCount == 0);
    return 0;
}
