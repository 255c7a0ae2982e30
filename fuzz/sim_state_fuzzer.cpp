// Arbitrary bytes as logger-sim's state file: a state is read whole or refused with a
// reason, and what is read is within the logger's ranges and writes back the same.
#include "fuzz_support.h"
#include "sim_state.h"

#include <set>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QString error;
    const std::optional<loggersim::SavedState> state
        = loggersim::parseState(fuzzBytes(data, size), error);
    if (!state) {
        FUZZ_EXPECT(!error.isEmpty());
        return 0;
    }
    FUZZ_EXPECT(state->day.isValid());
    std::set<std::pair<int, int>> seen;
    for (const loggersim::SavedAddress &a : state->addresses) {
        FUZZ_EXPECT(a.bus == 1 || a.bus == 2);
        FUZZ_EXPECT(a.address >= 0 && a.address < loggersim::kAddresses);
        FUZZ_EXPECT(seen.insert({ a.bus, a.address }).second);
    }
    QString again;
    FUZZ_EXPECT(loggersim::parseState(loggersim::formatState(*state), again) == state);
    return 0;
}
