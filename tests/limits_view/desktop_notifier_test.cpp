// Desktop notifications: sent to the notification service of the session bus when there
// is one, and nothing at all where there is no bus or no such service.
#include "limits_view/desktop_notifier.h"
#include "support/test_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A notification service as a desktop has one: it keeps what it was sent.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Sent
    {
        QString app, summary, body;
        uchar urgency = 0;
    };
    QList<Sent> sent;

public Q_SLOTS:
    // Qt finds the slot by its name and argument types, so these must stay as the notification
    // interface has them, unused ones included. The size after the append serves as the id, which
    // therefore starts at 1.
    uint Notify(const QString &app, uint, const QString &, const QString &summary,
        const QString &body, const QStringList &, const QVariantMap &hints, int)
    {
        // A missing urgency hint is read as 0, which differs from both values the test expects, 1
        // and 2.
        sent << Sent { app, summary, body, hints.value(QStringLiteral("urgency")).value<uchar>() };
        // Emitted after the entry is stored, so that a test woken by it finds the entry in the
        // list.
        Q_EMIT notified();
        return uint(sent.size());
    }

Q_SIGNALS:
    void notified();
};

// Where the variable is set, whatever its value, a missing bus fails the test; elsewhere the test
// is skipped.
bool sessionBusExpected()
{
    return qEnvironmentVariableIsSet("SITEPLAN_EXPECT_SESSION_BUS");
}

} // namespace

TEST(NotificationsOnTheBus, SentToTheServiceOfTheSessionBus)
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        if (sessionBusExpected())
            FAIL() << "no session bus under dbus-run-session";
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    }
    // The service on a connection of its own, as another program would hold it.
    QDBusConnection desktop
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop"));
    ASSERT_TRUE(desktop.isConnected());
    NotificationService service;
    ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
        QDBusConnection::ExportAllSlots));

    DesktopNotifier notifier(QDBusConnection::sessionBus());
    // No service yet: nothing is sent.
    EXPECT_FALSE(
        notifier.notify(QStringLiteral("Inside now: Full"), QStringLiteral("34 / 30"), true));

    // The name is claimed only after the first call was refused. The same notifier must then
    // succeed, so it may not hold on to an earlier answer about the service.
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.Notifications")));
    // The spy has to exist before the calls, or it could miss a signal.
    QSignalSpy notified(&service, &NotificationService::notified);
    EXPECT_TRUE(
        notifier.notify(QStringLiteral("Inside now: Full"), QStringLiteral("Hall: 34 / 30"), true));
    EXPECT_TRUE(notifier.notify(QStringLiteral("Cafe: No data"), QStringLiteral("Hall"), false));
    ASSERT_TRUE(notified.wait(5000));
    // Both notifications may arrive during the first wait. A second wait would then see no further
    // signal and fail after five seconds, so it runs only while one is still due.
    if (service.sent.size() < 2)
        ASSERT_TRUE(notified.wait(5000));
    ASSERT_EQ(service.sent.size(), 2);
    EXPECT_EQ(service.sent[0].app, QStringLiteral("Siteplan"));
    EXPECT_EQ(service.sent[0].summary, QStringLiteral("Inside now: Full"));
    EXPECT_EQ(service.sent[0].body, QStringLiteral("Hall: 34 / 30"));
    // The notifier's last argument decides the urgency: true gives 2, false gives 1.
    EXPECT_EQ(service.sent[0].urgency, 2);
    EXPECT_EQ(service.sent[1].summary, QStringLiteral("Cafe: No data"));
    EXPECT_EQ(service.sent[1].urgency, 1);
    desktop.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    // Qt keeps a named connection open until it is disconnected by name, even after the local
    // variable is gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
}

TEST(NotificationsWithoutABus, NothingHappens)
{
    // Nothing listens at this path, so the connection fails at once and the notifier gets one that
    // was never connected. It must answer false.
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/siteplan-test-bus"), QStringLiteral("none"));
    ASSERT_FALSE(none.isConnected());
    DesktopNotifier notifier(none);
    EXPECT_FALSE(
        notifier.notify(QStringLiteral("Inside now: Full"), QStringLiteral("34 / 30"), true));
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

#include "desktop_notifier_test.moc"
