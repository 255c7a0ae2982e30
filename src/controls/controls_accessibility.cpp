#include "controls/controls_accessibility.h"

#include "controls/morph_display.h"

#include <QLocale>

namespace {

QAccessibleInterface *controlsFactory(const QString &, QObject *object)
{
    if (auto *display = qobject_cast<MorphDisplay *>(object))
        return new MorphDisplayAccessible(display);
    return nullptr;
}

AccessibleNoticeObserver &noticeObserver()
{
    static AccessibleNoticeObserver observer;
    return observer;
}

void announce(QAccessibleEvent *event)
{
    if (noticeObserver())
        noticeObserver()(event);
    QAccessible::updateAccessibility(event);
}

} // namespace

void observeAccessibleNotices(AccessibleNoticeObserver observer)
{
    noticeObserver() = std::move(observer);
}

void installControlsAccessibility()
{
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

MorphDisplayAccessible::MorphDisplayAccessible(QWidget *widget)
    : QAccessibleWidget(widget, QAccessible::StaticText)
{ }

MorphDisplay *MorphDisplayAccessible::display() const
{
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
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QVariant MorphDisplayAccessible::currentValue() const
{
    const QString shown = display()->value().trimmed();
    bool number = false;
    const double value = QLocale::c().toDouble(shown, &number);
    return number ? QVariant(value) : QVariant(shown);
}
