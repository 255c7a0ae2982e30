#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr int kRefused = 2;

QString description(FolderRule rule)
{
    const QString rules = rule == FolderRule::UserDataFolder
        ? QStringLiteral("first of: the folder given with --folder, the folder named by the\n"
                         "environment variable %1, the user's data folder\n"
                         "(~/.local/share/siteplan), which the first start creates with a copy\n"
                         "of the default picture.")
        : QStringLiteral("first of: the folder given with --folder, the folder named by the\n"
                         "environment variable %1, the folder the program itself is in.");
    return QStringLiteral("Siteplan: a monitor for people-counting installations.\n"
                          "\n"
                          "The program folder holds locations.ini and one folder per location. "
                          "It is the\n")
        + rules.arg(QLatin1String(kFolderVariable));
}

// The one parser of the program's options; each option the program takes is
// added here.
struct Options
{
    QCommandLineParser parser;
    const QCommandLineOption help { { QStringLiteral("h"), QStringLiteral("help") },
        QStringLiteral("Shows this help.") };
    const QCommandLineOption version { { QStringLiteral("v"), QStringLiteral("version") },
        QStringLiteral("Shows the version and the program folder this start would use.") };
    const QCommandLineOption folder { QStringLiteral("folder"),
        QStringLiteral("Uses <dir> as the program folder; it must exist."), QStringLiteral("dir") };

    explicit Options(FolderRule rule)
    {
        // -folder reads as --folder, and an unknown -xyz is named whole in the error.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(description(rule));
        parser.addOptions({ help, version, folder });
    }
};

} // namespace

QString helpText(FolderRule rule)
{
    return Options(rule).parser.helpText();
}

StartRequest parseCommandLine(const QStringList &arguments, FolderRule rule)
{
    Options options(rule);
    QCommandLineParser &parser = options.parser;
    StartRequest request;
    if (!parser.parse(arguments)) {
        request.action = StartRequest::Action::Refuse;
        request.error = parser.errorText();
        return request;
    }
    const QStringList extra = parser.positionalArguments();
    if (!extra.isEmpty()) {
        request.action = StartRequest::Action::Refuse;
        request.error = QStringLiteral("Unexpected argument '%1'.").arg(extra.constFirst());
        return request;
    }
    request.folder = parser.value(options.folder);
    if (parser.isSet(options.folder) && request.folder.isEmpty()) {
        request.action = StartRequest::Action::Refuse;
        request.error = QStringLiteral("--folder needs a folder.");
        return request;
    }
    if (parser.isSet(options.help))
        request.action = StartRequest::Action::ShowHelp;
    else if (parser.isSet(options.version))
        request.action = StartRequest::Action::ShowVersion;
    return request;
}

QStringList commandLineArguments(int argc, const char *const *argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

int answerWithoutWindow(const StartRequest &request)
{
    switch (request.action) {
    case StartRequest::Action::ShowHelp:
        std::fputs(qPrintable(helpText(buildFolderRule())), stdout);
        return 0;
    case StartRequest::Action::ShowVersion: {
        const ProgramFolder folder = chooseProgramFolder(folderInputsOfThisProcess(request.folder));
        std::printf("siteplan %s\n%s\n", SITEPLAN_VERSION, qPrintable(folder.path));
        return 0;
    }
    case StartRequest::Action::Refuse:
        std::fprintf(stderr, "siteplan: %s Try 'siteplan --help'.\n", qPrintable(request.error));
        return kRefused;
    case StartRequest::Action::Run:
        break;
    }
    return kRefused; // a request to run opens the window instead
}
