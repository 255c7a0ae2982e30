#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>

// Calls `done` once, after the first paint of `widget` has been carried out: the paint
// event is seen before the widget paints, so the call waits for the event loop's next
// turn. For the tools and benchmarks that act on a window once it is on screen.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget *widget, std::function<void()> done)
        : m_done(std::move(done))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, this, m_done);
        }
        return false;
    }

private:
    std::function<void()> m_done;
    bool m_seen = false;
};
