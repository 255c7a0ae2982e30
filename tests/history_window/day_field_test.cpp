/*
 * Checks the sentence that tells which days near a chosen one have readings, and the date field
 * that uses it. readingsNearDay is tested by itself first, then through DayField, which puts the
 * sentence after its purpose in the accessible description and marks the same days bold in its
 * calendar. The second test drives the popup calendar by keyboard and needs an active window for
 * that.
 */
#include "history_window/day_field.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QTest>
#include <QTextCharFormat>

#include <gtest/gtest.h>

namespace {

TEST(ReadingsNearDay, NamesTheDayAndItsNearestNeighboursWithReadings)
{
    // Given out of order: the field sorts them.
    const QList<QDate> days { QDate(2026, 3, 10), QDate(2026, 3, 2), QDate(2026, 3, 5) };
    // readingsNearDay gets the days in order; the unsorted list goes to the field further down,
    // which must hand it back sorted.
    QList<QDate> sorted = days;
    std::sort(sorted.begin(), sorted.end());
    // The chosen day never counts as its own neighbour: for 2 March, which has readings, the
    // sentence gives none before and 5 March after. Entries 2 and 3 are used again by index for
    // the field, so keep their places when adding cases.
    const struct
    {
        QDate day;
        const char *text;
    } cases[] = {
        { QDate(2026, 3, 1),
            "No readings on this day; the nearest days with readings are none before it and "
            "Monday 2 March 2026 after it." },
        { QDate(2026, 3, 2),
            "This day has readings; the nearest other days with readings are none before it and "
            "Thursday 5 March 2026 after it." },
        { QDate(2026, 3, 7),
            "No readings on this day; the nearest days with readings are Thursday 5 March 2026 "
            "before it and Tuesday 10 March 2026 after it." },
        { QDate(2026, 3, 10),
            "This day has readings; the nearest other days with readings are Thursday 5 March "
            "2026 before it and none after it." },
        { QDate(2027, 1, 1),
            "No readings on this day; the nearest days with readings are Tuesday 10 March 2026 "
            "before it and none after it." },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(readingsNearDay(sorted, c.day), QString::fromLatin1(c.text));
    }
    // An empty list has a sentence of its own instead of "none before it and none after it".
    EXPECT_EQ(readingsNearDay({}, QDate(2026, 3, 1)), QStringLiteral("No day has readings yet."));

    DayField field(QStringLiteral("yyyy-MM-dd"));
    field.setDate(QDate(2026, 3, 7));
    field.setPurpose(QStringLiteral("The first day"));
    EXPECT_EQ(
        field.accessibleDescription(), QStringLiteral("The first day. No day has readings yet."));
    // The date was set before the days, so the description has to be renewed when the days arrive,
    // and again when the date changes below.
    field.setDaysWithReadings(days);
    EXPECT_EQ(field.daysWithReadings(), sorted);
    EXPECT_EQ(field.accessibleDescription(),
        QStringLiteral("The first day. ") + QString::fromLatin1(cases[2].text));
    EXPECT_EQ(field.calendarWidget()->dateTextFormat(QDate(2026, 3, 5)).fontWeight(), QFont::Bold);
    EXPECT_NE(field.calendarWidget()->dateTextFormat(QDate(2026, 3, 6)).fontWeight(), QFont::Bold);
    field.setDate(QDate(2026, 3, 10));
    EXPECT_EQ(field.accessibleDescription(),
        QStringLiteral("The first day. ") + QString::fromLatin1(cases[3].text));
    // Taking the days away must also undo the bold marks set earlier.
    field.setDaysWithReadings({});
    EXPECT_NE(field.calendarWidget()->dateTextFormat(QDate(2026, 3, 5)).fontWeight(), QFont::Bold);
}

// Without a purpose nor days with readings (the export dialog's fields) the field says
// nothing more than its caption; Escape closes the calendar and keeps the day.
TEST(DayField, OpensItsCalendarByKeyAndEscapeKeepsTheDay)
{
    QWidget window;
    auto *field = new DayField(QStringLiteral("yyyy-MM-dd"), &window);
    field->setDate(QDate(2026, 6, 8));
    EXPECT_EQ(field->accessibleDescription(), QString());
    window.show();
    window.activateWindow();
    // Key focus and popups depend on the window being active, so the test stops here if it does
    // not become so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F4);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    // Given no widget, QTest sends the key to the one that has the keyboard, here the open popup,
    // and not to the field.
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(field->date(), QDate(2026, 6, 8));
    // Without Alt, Down still steps the day back.
    field->setSelectedSection(QDateTimeEdit::DaySection);
    // Down changes the section that is selected, hence the day section above: 8 June becomes 7
    // June.
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(field->date(), QDate(2026, 6, 7));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

} // namespace
