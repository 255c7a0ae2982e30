// Arbitrary bytes as ZoneLimits.ini: whatever the file holds, the limits read are ones
// the rule can use (settings in their ranges, levels that agree), and reading the file
// the program writes from them gives them back.
#include "config_store/model.h"
#include "fuzz_support.h"
#include "limits/limits_file.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const limits::LimitsRead read
        = limits::parseLimitsLines(files::splitLines(fuzzBytes(data, size)));
    const limits::LocationLimits &l = read.limits;
    FUZZ_EXPECT(l.holdSeconds >= 0 && l.holdSeconds <= limits::LocationLimits::kMaxHold);
    FUZZ_EXPECT(l.checkEverySeconds >= limits::LocationLimits::kMinCheckEvery);
    FUZZ_EXPECT(l.checkEverySeconds <= limits::LocationLimits::kMaxCheckEvery);
    for (auto it = l.zones.cbegin(); it != l.zones.cend(); ++it) {
        FUZZ_EXPECT(it.key() >= 1 && it.key() <= 32767);
        FUZZ_EXPECT(it->any());
        FUZZ_EXPECT(limits::levelsProblem(*it).isEmpty());
    }
    static const Model model;
    const limits::LimitsRead again = limits::parseLimitsLines(limits::limitsLines(l, model));
    FUZZ_EXPECT(again.problem.isEmpty());
    FUZZ_EXPECT(again.limits == l);
    return 0;
}
