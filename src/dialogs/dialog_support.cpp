#include "dialogs/dialog_support.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void placeOnScreen(QWidget *window, int top, int raise)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = window->frameGeometry().size();
    const int left = area.left() + (area.width() - size.width()) / 2;
    const int y
        = top < 0 ? area.top() + (area.height() - size.height()) / 2 - raise : area.top() + top;
    window->move(left, y);
}

QString nameRefusal(const QString &name, const QString &what)
{
    if (name.contains(u'[') || name.contains(u']') || name.contains(u'{'))
        return QStringLiteral("A %1 name cannot hold \"[\", \"]\" or \"{\"!").arg(what);
    return {};
}
