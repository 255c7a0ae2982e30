// Arbitrary bytes as siteplan-history.ini: whatever the file holds, the history
// keeps a number of minute days within its range, and says why when it did not take
// the file's value.
#include "fuzz_support.h"
#include "history/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    static long long run = 0;
    // A new name every run: the INI reader keeps what it read of a file it has seen.
    const QString path = dir.filePath(QStringLiteral("siteplan-history-%1.ini").arg(++run));
    {
        QFile file(path);
        FUZZ_EXPECT(file.open(QIODevice::WriteOnly));
        file.write(fuzzBytes(data, size));
    }

    const history::Settings settings = history::readSettingsFile(path);
    QFile::remove(path);

    FUZZ_EXPECT(settings.minuteDays >= history::Settings::kMinMinuteDays);
    FUZZ_EXPECT(settings.minuteDays <= history::Settings::kMaxMinuteDays);
    if (!settings.problem.isEmpty())
        FUZZ_EXPECT(settings.minuteDays == history::Settings::kDefaultMinuteDays);
    return 0;
}
