// Arbitrary bytes as locations.ini: the list stays in its 101 entries, and a
// name the store accepts as a folder name stays one folder inside the program
// folder.
#include "config_store/config_store.h"
#include "fuzz_support.h"
#include "platform/files.h"

#include <QDir>
#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QStringList lines = files::splitLines(fuzzBytes(data, size));
    // One model for the run, as in the program: the reader fills what it reads.
    static Model model;
    QuietMessages messages;
    QuietStoreView view;
    static const QString program = QStringLiteral("/program");
    ConfigStore store(model, messages, view, program);

    store.readLocationLines(lines);

    FUZZ_EXPECT(model.LocationCount >= 0 && model.LocationCount < kLocationRows);
    FUZZ_EXPECT(messages.count <= 1);
    for (int i = 0; i <= model.LocationCount; ++i) {
        const QString &name = model.Locations[static_cast<std::size_t>(i)];
        FUZZ_EXPECT(!name.contains(u'\t'));
        if (ConfigStore::checkLocationName(name).isEmpty()) {
            const QString path = program + QLatin1Char('/') + name;
            FUZZ_EXPECT(QDir::cleanPath(path) == path);
            FUZZ_EXPECT(QFileInfo(path).dir().path() == program);
        }
    }
    return 0;
}
