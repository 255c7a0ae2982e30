#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Where there is no session bus,
// or no such service on it, nothing happens. The call is sent without waiting for its
// answer, so a slow or stuck service never holds up the window.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kService = "org.freedesktop.Notifications";
    static constexpr const char *kPath = "/org/freedesktop/Notifications";

    explicit DesktopNotifier(QObject *parent = nullptr);
    DesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);

    // Sends one notification; false when there was no service to send it to.
    // `urgent` asks the desktop to keep it until it is seen.
    bool notify(const QString &summary, const QString &body, bool urgent);

private:
    QDBusConnection m_bus;
};
