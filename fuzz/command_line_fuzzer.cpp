// Arbitrary arguments on the command line (the input's bytes split at NUL, as UTF-8):
// whatever is typed, the program either gets a request it can carry out or one line
// saying why not; an export it accepts is one the CSV writer takes.
#include "app/command_line.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QStringList arguments { QStringLiteral("siteplan") };
    for (const QByteArray &argument : fuzzBytes(data, size).split('\0'))
        arguments << QString::fromUtf8(argument);

    for (const FolderRule rule : { FolderRule::ProgramOwnFolder, FolderRule::UserDataFolder }) {
        const StartRequest request = parseCommandLine(arguments, rule);
        switch (request.action) {
        case StartRequest::Action::Refuse:
            FUZZ_EXPECT(!request.error.isEmpty());
            FUZZ_EXPECT(!request.error.contains(QLatin1Char('\n')));
            FUZZ_EXPECT(!request.error.contains(QLatin1Char('\r')));
            break;
        case StartRequest::Action::ExportCsv:
            FUZZ_EXPECT(request.error.isEmpty());
            FUZZ_EXPECT(!request.location.isEmpty());
            FUZZ_EXPECT(history::checkExportRequest(request.csv).isEmpty());
            FUZZ_EXPECT(request.csv.interval != history::Interval::Minute);
            break;
        case StartRequest::Action::Run:
        case StartRequest::Action::ShowHelp:
        case StartRequest::Action::ShowVersion:
            FUZZ_EXPECT(request.error.isEmpty());
            break;
        }
    }
    return 0;
}
