/*
 * Sends a notification over the bus connection held since construction, giving up early when no
 * service is there to receive it.
 */
#include "limits_view/desktop_notifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

DesktopNotifier::DesktopNotifier(QObject *parent)
    : DesktopNotifier(QDBusConnection::sessionBus(), parent)
{ }

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{ }

bool DesktopNotifier::notify(const QString &summary, const QString &body, bool urgent)
{
    if (!m_bus.isConnected())
        return false;
    const QString service = QString::fromLatin1(kService);
    QDBusConnectionInterface *bus = m_bus.interface();
    if (!bus || !bus->isServiceRegistered(service).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(kPath), service, QStringLiteral("Notify"));
    QVariantMap hints;
    // The service expects the urgency as a byte, hence uchar; 2 is critical, 1 normal.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(urgent ? 2 : 1)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("siteplan"));
    // The 0 replaces no earlier notification, and -1 leaves the expiry time to the service.
    call << QStringLiteral("Siteplan") << quint32(0) << QStringLiteral("siteplan") << summary
         << body << QStringList() << hints << qint32(-1);
    // True means the message was queued, not that it was shown.
    return m_bus.send(call);
}
