/*
 * Keeps a date field's accessible description in step with the day it shows, and lets the keyboard
 * open the calendar popup. A new purpose, a new list of days and a change of date all lead to
 * updateDescription, which joins the purpose to the sentence readingsNearDay finds by binary
 * search. The keys that ask for the calendar become a mouse press on the field's arrow; other keys
 * go on to QDateEdit.
 */
#include "history_window/day_field.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextCharFormat>
#include <algorithm>

namespace {

QString spokenDay(const QDate &day)
{
    return day.toString(QStringLiteral("dddd d MMMM yyyy"));
}

} // namespace

DayField::DayField(const QString &displayFormat, QWidget *parent)
    : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(displayFormat);
    connect(this, &QDateEdit::dateChanged, this, &DayField::updateDescription);
}

void DayField::setPurpose(const QString &purpose)
{
    m_purpose = purpose;
    updateDescription();
}

void DayField::setDaysWithReadings(const QList<QDate> &days)
{
    QCalendarWidget *calendar = calendarWidget();
    // A null date clears the formats of all days, so days marked by an earlier list do not stay
    // bold.
    calendar->setDateTextFormat(QDate(), QTextCharFormat());
    m_days = days;
    // readingsNearDay searches this list by halves and gives wrong neighbours if it is unsorted.
    std::sort(m_days.begin(), m_days.end());
    QTextCharFormat withReadings;
    withReadings.setFontWeight(QFont::Bold);
    withReadings.setBackground(QColor(0xd8, 0xea, 0xfb));
    for (const QDate &day : std::as_const(m_days))
        calendar->setDateTextFormat(day, withReadings);
    updateDescription();
}

void DayField::updateDescription()
{
    QString text = m_purpose;
    if (!m_days.isEmpty() || !text.isEmpty()) {
        const QString near = readingsNearDay(m_days, date());
        text = text.isEmpty() ? near : text + QStringLiteral(". ") + near;
    }
    if (text != accessibleDescription())
        setAccessibleDescription(text);
}

void DayField::openCalendar()
{
    if (!isEnabled() || isReadOnly() || !calendarPopup())
        return;
    // Qt opens its calendar only from a press on the field's arrow, so the press is
    // made there: the calendar is Qt's own, placed and closed as after a click.
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QPoint arrow
        = style()
              ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this)
              .center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(arrow), QPointF(mapToGlobal(arrow)),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    mousePressEvent(&press);
}

void DayField::keyPressEvent(QKeyEvent *event)
{
    // The modifiers must match exactly: Alt+Shift+Down still goes to QDateEdit.
    const bool altDown = event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier;
    const bool f4 = event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier;
    if (altDown || f4) {
        event->accept();
        openCalendar();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

bool DayField::focusNextPrevChild(bool next)
{
    // Passes over QDateEdit's own version, which would step through the sections of the date
    // first.
    return QWidget::focusNextPrevChild(next);
}

QString readingsNearDay(const QList<QDate> &days, const QDate &day)
{
    if (days.isEmpty())
        return QStringLiteral("No day has readings yet.");
    // With readings on 3, 5 and 9 May, the 5th gives earlier = 5 and later = 9, so its neighbours
    // are 3 and 9. The 6th gives 9 for both, so it has no readings and its neighbours are 5 and 9.
    const auto later = std::upper_bound(days.cbegin(), days.cend(), day);
    const auto earlier = std::lower_bound(days.cbegin(), days.cend(), day);
    const bool onDay = earlier != days.cend() && *earlier == day;
    const QString before
        = earlier == days.cbegin() ? QStringLiteral("none") : spokenDay(*std::prev(earlier));
    const QString after = later == days.cend() ? QStringLiteral("none") : spokenDay(*later);
    return QStringLiteral("%1; the nearest %2days with readings are %3 before it and %4 after it.")
        .arg(onDay ? QStringLiteral("This day has readings")
                   : QStringLiteral("No readings on this day"),
            onDay ? QStringLiteral("other ") : QString(), before, after);
}
