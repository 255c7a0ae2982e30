#include "central/forwarder.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <thread>

// central-forward --site NAME --service NAME [--batch N] [--stop-at inserted|committed] FOLDER
//
// Sends the history in the location folder FOLDER to the central database until nothing
// is waiting, then prints "caught up" and ends (status 0; 1 and the reason on failure).
// With --stop-at it prints the stage's name once the first batch reaches it and waits
// there for good, to be killed.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption site(
        QStringLiteral("site"), QStringLiteral("Site name."), QStringLiteral("name"));
    const QCommandLineOption service(
        QStringLiteral("service"), QStringLiteral("Service."), QStringLiteral("name"));
    const QCommandLineOption batch(
        QStringLiteral("batch"), QStringLiteral("Readings per batch."), QStringLiteral("n"));
    const QCommandLineOption stopAt(
        QStringLiteral("stop-at"), QStringLiteral("Stage."), QStringLiteral("stage"));
    parser.addOptions({ site, service, batch, stopAt });
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Location folder."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fputs("central-forward: one location folder\n", stderr);
        return 2;
    }
    central::Settings settings;
    settings.configured = true;
    settings.site = parser.value(site);
    settings.service = parser.value(service);
    central::Forwarder forwarder(settings);
    if (parser.isSet(batch))
        forwarder.setBatchReadings(parser.value(batch).toInt());
    if (parser.isSet(stopAt)) {
        const central::Forwarder::Stage stage = parser.value(stopAt) == u"committed"
            ? central::Forwarder::Stage::Committed
            : central::Forwarder::Stage::Inserted;
        const QByteArray name = parser.value(stopAt).toUtf8();
        forwarder.setStageHook([stage, name](central::Forwarder::Stage reached) {
            if (reached != stage)
                return;
            std::printf("%s\n", name.constData());
            std::fflush(stdout);
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        });
    }
    if (forwarder.forwardAll(parser.positionalArguments().constFirst())
        != central::Forwarder::Result::CaughtUp) {
        std::fprintf(stderr, "central-forward: %s (%s)\n",
            qPrintable(central::troubleText(forwarder.trouble())),
            qPrintable(forwarder.errorText()));
        return 1;
    }
    std::puts("caught up");
    return 0;
}
