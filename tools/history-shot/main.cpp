// Opens the History window of a program folder's first location the way the operator
// does (the main window, then History > Show History...) and writes it to a PNG file once
// it has been painted, off screen. For the README's picture of the window.
//
//   siteplan-history-shot FOLDER OUT.png [--day YYYY-MM-DD] [--compare] [--interval 1m|15m|1h]
//                         [--increase] [--zones N]
//
// --compare lays the same weekday a week before over the day; --zones keeps the first N
// zones of the list checked. The main window's count query goes to the location's
// logger as always; when none answers, nothing is recorded.
#include "config_store/model.h"
#include "first_paint.h"
#include "history_window/history_window.h"
#include "main_window/frm_siteplan.h"
#include "platform/messages.h"

#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDateEdit>
#include <QListWidget>
#include <QTimer>
#include <QtPlugin>
#include <cstdio>

// The History window linked in, as the program loads it from its module.
Q_IMPORT_PLUGIN(HistoryWindowPlugin)

namespace {

// Messages go to standard error: nobody is there to close a message box.
class PrintedMessages : public Messages
{
public:
    void info(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    void error(const QString &text) override { info(text); }
    bool ask(const QString &text) override
    {
        info(text);
        return false;
    }
};

int fail(const QString &text)
{
    std::fprintf(stderr, "siteplan-history-shot: %s\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("The program folder."));
    parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("The PNG file to write."));
    const QCommandLineOption day(
        QStringLiteral("day"), QStringLiteral("The day shown."), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption compare(
        QStringLiteral("compare"), QStringLiteral("Lay the week before over it."));
    const QCommandLineOption interval(
        QStringLiteral("interval"), QStringLiteral("1m, 15m or 1h."), QStringLiteral("length"));
    const QCommandLineOption increase(
        QStringLiteral("increase"), QStringLiteral("Plot the increase per interval."));
    const QCommandLineOption zones(QStringLiteral("zones"),
        QStringLiteral("Keep the first N zones checked."), QStringLiteral("N"));
    parser.addOptions({ day, compare, interval, increase, zones });
    parser.addHelpOption();
    parser.process(app);
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return fail(QStringLiteral("give a program folder and a PNG file"));
    const QStringList intervals { QStringLiteral("1m"), QStringLiteral("15m"),
        QStringLiteral("1h") };
    if (parser.isSet(interval) && !intervals.contains(parser.value(interval)))
        return fail(QStringLiteral("--interval takes 1m, 15m or 1h"));
    const QDate shownDay = parser.isSet(day) ? QDate::fromString(parser.value(day), Qt::ISODate)
                                             : QDate::currentDate();
    if (!shownDay.isValid())
        return fail(QStringLiteral("--day takes a date as YYYY-MM-DD"));
    bool zonesOk = true;
    const int checkedZones = parser.isSet(zones) ? parser.value(zones).toInt(&zonesOk) : -1;
    if (!zonesOk || (parser.isSet(zones) && checkedZones < 1))
        return fail(QStringLiteral("--zones takes a number from 1"));

    Model model;
    PrintedMessages messages;
    FrmSiteplan main(model, positional.at(0), nullptr, &messages);
    main.Form_Load();
    main.mnuShowHistory_Click();
    auto *window = qobject_cast<HistoryWindow *>(main.historyWindow());
    if (!window)
        return fail(QStringLiteral("the History window did not open"));
    window->findChild<QDateEdit *>(QStringLiteral("dtpDay"))->setDate(shownDay);
    window->findChild<QCheckBox *>(QStringLiteral("ChkCompare"))->setChecked(parser.isSet(compare));
    if (parser.isSet(interval))
        window->findChild<QComboBox *>(QStringLiteral("CboInterval"))
            ->setCurrentIndex(int(intervals.indexOf(parser.value(interval))));
    if (parser.isSet(increase))
        window->findChild<QComboBox *>(QStringLiteral("CboMeasure"))->setCurrentIndex(1);
    if (checkedZones > 0) {
        auto *list = window->findChild<QListWidget *>(QStringLiteral("LsvZones"));
        for (int row = checkedZones; row < list->count(); ++row)
            list->item(row)->setCheckState(Qt::Unchecked);
    }

    int result = 1;
    const QString out = positional.at(1);
    FirstPaint painted(window, [&] {
        if (!window->message().isEmpty())
            std::fprintf(stderr, "siteplan-history-shot: the window says: %s\n",
                qPrintable(window->message()));
        result = window->grab().save(out, "PNG") ? 0 : 1;
        if (result != 0)
            std::fprintf(stderr, "siteplan-history-shot: cannot write %s\n", qPrintable(out));
        else
            std::printf("%s\n", qPrintable(out));
        QCoreApplication::exit(result);
    });
    window->show();
    QApplication::exec();
    return result;
}
