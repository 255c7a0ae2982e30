#pragma once

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

// Helpers that look at a window the way assistive tools and keyboard users do.

// Every accessible object below `root`, depth first, in the order Qt reports them.
inline void forEachAccessible(
    QAccessibleInterface *root, const std::function<void(QAccessibleInterface *)> &visit)
{
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        if (!child)
            continue;
        visit(child);
        forEachAccessible(child, visit);
    }
}

// The widget of the first accessible object below `window` whose name is `name`,
// labels left out (a caption is named by its own text too).
inline QWidget *widgetNamed(QWidget *window, const QString &name)
{
    QWidget *found = nullptr;
    forEachAccessible(QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface *a) {
        if (!found && a->role() != QAccessible::StaticText && a->text(QAccessible::Name) == name)
            found = qobject_cast<QWidget *>(a->object());
    });
    return found;
}

// The widget of the first accessible object below `window` that names the
// caption `caption` as its label.
inline QWidget *widgetLabelledBy(QWidget *window, const QString &caption)
{
    QWidget *found = nullptr;
    forEachAccessible(QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface *a) {
        if (found)
            return;
        for (const auto &relation : a->relations(QAccessible::Label)) {
            if (relation.first->text(QAccessible::Name) == caption)
                found = qobject_cast<QWidget *>(a->object());
        }
    });
    return found;
}

// Shows `window`, puts the focus on `first` and presses Tab until the focus
// comes back to `first` (or leaves the window): the widgets visited, in order.
inline std::vector<QWidget *> tabWalk(QWidget *window, QWidget *first)
{
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return {};
    first->setFocus(Qt::TabFocusReason);
    std::vector<QWidget *> walk { QApplication::focusWidget() };
    for (int step = 0; step < 100; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (!now || now == first || !window->isAncestorOf(now))
            break;
        walk.push_back(now);
    }
    return walk;
}

// Every widget of `window` that the keyboard should reach: shown, enabled and
// taking the focus by Tab.
inline std::vector<QWidget *> keyboardControls(QWidget *window)
{
    std::vector<QWidget *> controls;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
            && !widget->focusProxy())
            controls.push_back(widget);
    }
    return controls;
}

// True when `next` is read after `previous` in `window`: in a lower row, or in
// the same row (the two overlap vertically) to its right.
inline bool readsAfter(QWidget *window, QWidget *previous, QWidget *next)
{
    const QRect a(previous->mapTo(window, QPoint()), previous->size());
    const QRect b(next->mapTo(window, QPoint()), next->size());
    const int slack = 2; // layouts let neighbouring rows touch
    const bool below = b.top() >= a.top() + a.height() - slack;
    const bool sameRow
        = b.top() < a.top() + a.height() - slack && a.top() < b.top() + b.height() - slack;
    return below || (sameRow && b.left() > a.left());
}

inline QString describe(QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(widget);
    return QStringLiteral("%1 '%2'").arg(QString::fromLatin1(widget->metaObject()->className()),
        a ? a->text(QAccessible::Name) : QString());
}

inline QString describe(const std::vector<QWidget *> &widgets)
{
    QStringList parts;
    for (QWidget *widget : widgets)
        parts << describe(widget);
    return parts.join(QStringLiteral(", "));
}

// Tab from the first control visits exactly `expected`, in that order, every
// step going on in reading order; nothing focusable is left out.
inline void expectTabWalk(QWidget *window, const std::vector<QWidget *> &expected)
{
    const std::vector<QWidget *> walk = tabWalk(window, expected.front());
    EXPECT_EQ(walk, expected) << "walked: " << describe(walk).toStdString()
                              << "\nexpected: " << describe(expected).toStdString();
    for (std::size_t i = 1; i < walk.size(); ++i)
        EXPECT_TRUE(readsAfter(window, walk[i - 1], walk[i]))
            << describe(walk[i]).toStdString() << " is read before "
            << describe(walk[i - 1]).toStdString();
    std::vector<QWidget *> reachable = keyboardControls(window);
    std::vector<QWidget *> visited = walk;
    std::sort(reachable.begin(), reachable.end());
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, reachable) << "focusable: " << describe(reachable).toStdString();
}

// A text field is named by its caption (Qt takes the buddy label's text as it
// is shown, the colon included) and names that label as its Label.
inline void expectTextFieldCaptioned(QWidget *window, QWidget *field, const QString &caption)
{
    EXPECT_EQ(widgetNamed(window, caption), field) << caption.toStdString();
    EXPECT_EQ(widgetLabelledBy(window, caption), field) << caption.toStdString();
}

// A drop-down list names its caption label as its Label; on Linux Qt reports the
// chosen entry as the list's name (assistive tools read the Label relation).
inline void expectListCaptioned(QWidget *window, QComboBox *list, const QString &caption)
{
    EXPECT_EQ(widgetLabelledBy(window, caption), list) << caption.toStdString();
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name), list->currentText());
#endif
}
