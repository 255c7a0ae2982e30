/*
 * Gives the painted controls a voice for assistive tools, both when a tool asks and when a control
 * changes. For questions, Qt calls the installed factory, which wraps a MorphDisplay or Sensor in
 * an interface that reads the widget's current state each time. For changes, the announce
 * functions build an event and send it through one shared path, past an optional observer and on
 * to Qt.
 */
#include "controls/controls_accessibility.h"

#include "controls/morph_display.h"
#include "controls/sensor.h"

#include <QLocale>

namespace {

QAccessibleInterface *controlsFactory(const QString &, QObject *object)
{
    if (auto *display = qobject_cast<MorphDisplay *>(object))
        return new MorphDisplayAccessible(display);
    if (auto *sensor = qobject_cast<Sensor *>(object))
        return new SensorAccessible(sensor);
    // A null result tells Qt that this factory does not handle the object, so Qt looks further.
    return nullptr;
}

AccessibleNoticeObserver &noticeObserver()
{
    // Built on first use and empty until an observer is set; an empty one tests as false in
    // announce().
    static AccessibleNoticeObserver observer;
    return observer;
}

// The observer runs first and directly. The events live on the caller's stack, so it must not keep
// the pointer.
void announce(QAccessibleEvent *event)
{
    if (noticeObserver())
        noticeObserver()(event);
    QAccessible::updateAccessibility(event);
}

// The background colours the main window gives a marker's field: green while
// the channel counts, red while its bus address is stale; anything else (the
// orange it starts with) is idle.
QString channelState(quint32 backColor)
{
    switch (backColor) {
    // Red is the lowest byte and green the next: 192 * 256 = 49152.
    case 49152: // RGB(0,192,0)
        return QStringLiteral("counting");
    case 255: // RGB(255,0,0)
        return QStringLiteral("stale");
    default:
        return QStringLiteral("idle");
    }
}

bool bothChannelsShown(const Sensor &sensor)
{
    // Channel B counts as shown once the marker reaches below the top edge of B's field.
    return sensor.height() > Sensor::channel2Rect().top();
}

} // namespace

void observeAccessibleNotices(AccessibleNoticeObserver observer)
{
    noticeObserver() = std::move(observer);
}

void installControlsAccessibility()
{
    // The static initializer runs once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&controlsFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void announceValueChange(QWidget *widget, const QVariant &value)
{
    QAccessibleValueChangeEvent event(widget, value);
    announce(&event);
}

void announceDescriptionChange(QWidget *widget)
{
    QAccessibleEvent event(widget, QAccessible::DescriptionChanged);
    announce(&event);
}

void announceAlert(QWidget *widget)
{
    QAccessibleEvent event(widget, QAccessible::Alert);
    announce(&event);
}

QString sensorValueText(const Sensor &sensor)
{
    if (!bothChannelsShown(sensor))
        return QStringLiteral("A %1").arg(sensor.Value1());
    return QStringLiteral("A %1, B %2").arg(sensor.Value1(), sensor.Value2());
}

QString sensorStateText(const Sensor &sensor)
{
    const QString a = channelState(sensor.BackColor1());
    const QString b = channelState(sensor.BackColor2());
    // Two equal states are told once: "idle", not "A idle, B idle".
    if (!bothChannelsShown(sensor) || a == b)
        return a;
    return QStringLiteral("A %1, B %2").arg(a, b);
}

MorphDisplayAccessible::MorphDisplayAccessible(QWidget *widget)
    : QAccessibleWidget(widget, QAccessible::StaticText)
{ }

MorphDisplay *MorphDisplayAccessible::display() const
{
    // The cast is unchecked; the factory builds this class only for a MorphDisplay.
    return static_cast<MorphDisplay *>(widget());
}

QString MorphDisplayAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return display()->value();
    return QAccessibleWidget::text(t);
}

QAccessible::State MorphDisplayAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    return state;
}

void *MorphDisplayAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Qt finds the value interface only through this cast, so without it currentValue() would not
    // be reached.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QVariant MorphDisplayAccessible::currentValue() const
{
    const QString shown = display()->value().trimmed();
    bool number = false;
    // The C locale makes "12.5" a number whatever the user's language; a text such as "n/a" is
    // returned as it is, trimmed.
    const double value = QLocale::c().toDouble(shown, &number);
    return number ? QVariant(value) : QVariant(shown);
}

SensorAccessible::SensorAccessible(QWidget *widget)
    : QAccessibleWidget(widget, QAccessible::StaticText)
{ }

QString SensorAccessible::text(QAccessible::Text t) const
{
    const Sensor &sensor = *static_cast<const Sensor *>(widget());
    switch (t) {
    case QAccessible::Name: {
        const QString name = QAccessibleWidget::text(t);
        // A marker whose window has set no name is still announced as something.
        return name.isEmpty() ? QStringLiteral("Sensor") : name;
    }
    case QAccessible::Value:
        return sensorValueText(sensor);
    case QAccessible::Description:
        return sensorStateText(sensor);
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State SensorAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    return state;
}
