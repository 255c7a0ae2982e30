/*
 * Helpers shared by the dialogs: they place a window, chain the Tab order and word refusals of
 * texts the configuration files could not hold.
 */
#include "dialogs/dialog_support.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

void placeOnScreen(QWidget *window, int top, int raise)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = window->frameGeometry().size();
    const int left = area.left() + (area.width() - size.width()) / 2;
    // With a screen 1080 high starting at 0, a window 480 high and a raise of 3, y is 300 - 3 =
    // 297. A `top` of 0 or more ignores `raise`.
    const int y
        = top < 0 ? area.top() + (area.height() - size.height()) / 2 - raise : area.top() + top;
    window->move(left, y);
}

void setTabChain(std::initializer_list<QWidget *> widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *widget : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

QString latin1Refusal(const QString &text, const QString &what)
{
    QStringList outside; // each character once, quoted, in the order typed
    // UCS-4 makes a character outside the 16-bit range one item, so the message quotes it whole
    // and not as two surrogate halves.
    for (const char32_t c : text.toUcs4()) {
        const QString quoted = u'"' + QString::fromUcs4(&c, 1) + u'"';
        if (c > 0xFF && !outside.contains(quoted))
            outside.append(quoted);
    }
    if (outside.isEmpty())
        return {};
    // The last character is taken off to be joined with "or": three of them read "x", "y" or "z",
    // a single one stands alone.
    const QString last = outside.takeLast();
    const QString named = outside.isEmpty()
        ? last
        : outside.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
    return QStringLiteral("%1 cannot hold %2: the configuration files keep only Latin-1 "
                          "(Western European) characters!")
        .arg(what, named);
}

QString nameRefusal(const QString &name, const QString &what)
{
    if (name.contains(u'[') || name.contains(u']') || name.contains(u'{'))
        return QStringLiteral("A %1 name cannot hold \"[\", \"]\" or \"{\"!").arg(what);
    return latin1Refusal(name, QStringLiteral("A %1 name").arg(what));
}
