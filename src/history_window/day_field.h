#pragma once

#include <QDate>
#include <QDateEdit>
#include <QList>
#include <QString>

// A day of the history, typed or picked from a calendar: the date fields of the
// History window and of the export dialog.
//
// The keyboard opens the calendar as it opens a drop-down list, with Alt+Down or
// F4 (Qt's own date field opens it only by mouse, and takes Alt+Down for a step
// back). Tab leaves the field at once, as it leaves every other field: its day,
// month and year are reached with the arrow keys.
//
// Given the days with readings, the calendar shows them in bold, and the field's
// accessible description says whether the day shown has readings and names the
// nearest days with readings before and after it, so that a screen reader user
// finds them without seeing the calendar.
class DayField : public QDateEdit
{
    Q_OBJECT
public:
    DayField(const QString &displayFormat, QWidget *parent = nullptr);

    // What the field is for ("The day shown"); the description begins with it.
    void setPurpose(const QString &purpose);
    // The days with readings, in any order; none for a field that does not mark them.
    void setDaysWithReadings(const QList<QDate> &days);
    const QList<QDate> &daysWithReadings() const { return m_days; }

    // Renews the description for the day shown; the field does so itself on every
    // change of day, except while its signals are blocked.
    void updateDescription();

    // Opens the calendar below the field, as a click on its arrow does. Nothing
    // happens while the field is disabled or read-only.
    void openCalendar();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QString m_purpose;
    QList<QDate> m_days; // sorted
};

// Whether `day` is one of `days` (sorted) and which are the nearest days before
// and after it, as one sentence: "No readings on this day; the nearest days with
// readings are Tuesday 5 May 2026 before it and none after it."
QString readingsNearDay(const QList<QDate> &days, const QDate &day);
