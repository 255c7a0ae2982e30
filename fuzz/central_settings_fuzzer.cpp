// Arbitrary bytes as siteplan-history.ini with a [Central] section: whatever it holds,
// a section that can be used hands the database driver the connection it names and
// nothing more (no ";" that the driver would take for a separator, no password), and
// one that cannot says why.
#include "central/central_settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const central::Settings settings = central::settingsFromText(fuzzBytes(data, size));
    if (!settings.configured) {
        FUZZ_EXPECT(!settings.usable());
        return 0;
    }
    FUZZ_EXPECT(settings.usable() == settings.problem.isEmpty());
    FUZZ_EXPECT(!settings.problem.contains(u'\n'));
    if (!settings.usable())
        return 0;

    FUZZ_EXPECT(!settings.site.isEmpty());
    FUZZ_EXPECT(settings.service.isEmpty() != settings.connection.isEmpty());
    // Ours, then the service or the connection: three options, however they are spelled.
    FUZZ_EXPECT(settings.connectOptions().count(u';') == 2);
    if (!settings.connection.isEmpty())
        FUZZ_EXPECT(central::checkConnectionString(settings.connection).isEmpty());
    FUZZ_EXPECT(settings.destination().size() == 64);
    return 0;
}
