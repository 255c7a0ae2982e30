// A stand-in for the operator inside the real program, for the tests that start it as a
// shell does: preloaded (LD_PRELOAD) into the program, it watches the windows the
// program shows and reports them on standard error, one line each, starting with
// "operator: ":
//
//   operator: message box: <text>     every message box, which it then closes
//   operator: main window             the main window, once shown
//   operator: history window: <title> the History window, once shown
//
// With SITEPLAN_TEST_OPERATOR=show-history it also chooses History > Show History...
// once the main window is shown. It links Qt only, is built without the sanitizers,
// and so goes into a sanitized test build and a packaged program alike.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void report(const char *what, const QString &text = QString())
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (line.isEmpty())
        std::fprintf(stderr, "operator: %s\n", what);
    else
        std::fprintf(stderr, "operator: %s: %s\n", what, qPrintable(line));
    std::fflush(stderr);
}

class Operator : public QObject
{
public:
    explicit Operator(QObject *parent)
        : QObject(parent)
        , m_showHistory(qgetenv("SITEPLAN_TEST_OPERATOR") == "show-history")
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow())
            return false;
        if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            report("message box", box->text());
            QTimer::singleShot(0, box, [box] { box->reject(); });
        } else if (widget->objectName() == u"FrmSiteplan" && !m_mainShown) {
            m_mainShown = true;
            report("main window");
            if (m_showHistory) {
                const QPointer<QWidget> window(widget);
                QTimer::singleShot(0, this, [window] {
                    auto *entry = window
                        ? window->findChild<QAction *>(QStringLiteral("mnuShowHistory"))
                        : nullptr;
                    if (entry)
                        entry->trigger();
                    else
                        report("no History > Show History... entry");
                });
            }
        } else if (widget->objectName() == u"FrmHistory") {
            report("history window", widget->windowTitle());
        }
        return false;
    }

private:
    const bool m_showHistory;
    bool m_mainShown = false;
};

void watchTheWindows()
{
    if (auto *application = QCoreApplication::instance())
        application->installEventFilter(new Operator(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchTheWindows)
